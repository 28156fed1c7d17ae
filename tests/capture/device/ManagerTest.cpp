#include "CaptureRecorder.h"
#include "DeviceConnectionManager.h"
#include "FakeDeviceAccess.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <unistd.h>

namespace {

QByteArray message(const QByteArray& process, const QByteArray& text) {
    return "Jan 12 10:11:12 iPhone " + process + "[56] <Notice>: " + text + "\n" +
           QByteArray(1, '\0');
}

void writeAll(int fd, const QByteArray& bytes) {
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(manager.start(), 0); }

    QStringList callsOf(const QString& udid) const {
        QStringList out;
        for (const QString& call : access.calls())
            if (call.endsWith(u' ' + udid) || call.contains(u' ' + udid + u' ')) out << call;
        return out;
    }

    CaptureRecorder recorder;
    FakeDeviceAccess access;
    DeviceConnectionManager manager{access};
};

TEST_F(ManagerTest, CountsDevicesUpAndDownWithTheSameIdentifiers) {
    const DeviceHandle a = access.attach("A");
    const DeviceHandle b = access.attach("B");
    access.detach(a);
    access.detach(b);
    const std::vector<Change> expected = {{1, 1, "A"}, {2, 1, "B"}, {1, 0, "A"}, {0, 0, "B"}};
    EXPECT_EQ(recorder.changes, expected);
    EXPECT_EQ(callsOf("A"),
              (QStringList{"copyDeviceIdentifier A", "connect A", "isPaired A",
                           "validatePairing A", "startSession A",
                           "startService A com.apple.syslog_relay", "copyDeviceIdentifier A",
                           "closeService A", "stopSession A", "disconnect A"}));
}

// Each failing step, and the calls that must follow it: nothing is posted, nothing is
// counted, and the later detach posts nothing either.
TEST_F(ManagerTest, AFailedStepCleansUpAndPostsNothing) {
    struct Case {
        const char* name;
        FakeDeviceAccess::Script script;
        QStringList tail;  // the calls after copyDeviceIdentifier
    };
    const DeviceError bad = DeviceError::Unknown;
    const Case cases[] = {
        {"connect", {.connect = bad}, {"connect", "disconnect"}},
        {"unpaired", {.paired = false}, {"connect", "isPaired", "disconnect"}},
        {"validate", {.validate = DeviceError::InvalidHostId},
         {"connect", "isPaired", "validatePairing", "disconnect"}},
        {"session", {.session = bad},
         {"connect", "isPaired", "validatePairing", "startSession", "disconnect"}},
        {"service", {.service = DeviceError::InvalidService},
         {"connect", "isPaired", "validatePairing", "startSession", "startService",
          "stopSession", "disconnect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString udid = QString::fromLatin1(c.name);
        access.setScript(udid, c.script);
        access.clearCalls();
        const DeviceHandle device = access.attach(udid);
        QStringList tail;
        for (const QString& call : access.calls().mid(1)) tail << call.section(u' ', 0, 0);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(manager.count(), 0);
        access.detach(device);
        EXPECT_TRUE(recorder.changes.empty());
    }
}

TEST_F(ManagerTest, OtherKindsOnlyCopyTheIdentifier) {
    const DeviceHandle a = access.attach("A");
    access.clearCalls();
    access.notify(a, kDevicePaired);
    access.notify(a, 7);
    EXPECT_EQ(access.calls(), (QStringList{"copyDeviceIdentifier A", "copyDeviceIdentifier A"}));
    EXPECT_EQ(manager.count(), 1);
}

// Each device's stream keeps its own carry-over: halves of messages written to two
// streams in turn still come out whole.
TEST_F(ManagerTest, StreamsFeedTheReaderEachWithItsOwnCarryOver) {
    const DeviceHandle a = access.attach("A");
    const DeviceHandle b = access.attach("B");
    const QByteArray ma = message("Alpha", "from a");
    const QByteArray mb = message("Beta", "from b");
    // Half a message posts nothing; the bounded waits let each half be read alone.
    writeAll(access.servicePeer(a), ma.left(20));
    ASSERT_FALSE(recorder.waitFor([&] { return !recorder.logs.empty(); }, 200));
    writeAll(access.servicePeer(b), mb.left(30));
    ASSERT_FALSE(recorder.waitFor([&] { return !recorder.logs.empty(); }, 200));
    writeAll(access.servicePeer(a), ma.mid(20));
    writeAll(access.servicePeer(b), mb.mid(30));
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.logs.size() == 2; }));
    QStringList got{recorder.logs[0], recorder.logs[1]};
    got.sort();
    EXPECT_EQ(got, (QStringList{"from a", "from b"}));
}

TEST_F(ManagerTest, TheEndOfAStreamKeepsTheDeviceCounted) {
    const DeviceHandle a = access.attach("A");
    // The last message has no NUL: the end of the stream is what ends it.
    writeAll(access.servicePeer(a), message("Alpha", "last").chopped(1));
    access.closeServicePeer(a);
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.logs.size() == 1; }));
    EXPECT_EQ(recorder.logs[0], "last");
    EXPECT_EQ(manager.count(), 1);
    access.detach(a);
    EXPECT_EQ(recorder.changes.back(), (Change{0, 0, "A"}));
    EXPECT_TRUE(access.calls().contains("closeService A"));
}

// A second attach of a streaming handle replaces its stream: the old one is closed and
// not read any more, and the count does not grow.
TEST_F(ManagerTest, ASecondAttachReplacesTheStream) {
    const DeviceHandle a = access.attach("A");
    const int first = access.servicePeer(a);
    writeAll(first, message("Alpha", "one"));
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.logs.size() == 1; }));
    access.clearCalls();
    access.notify(a, kDeviceAttached);
    EXPECT_EQ(access.calls().mid(0, 4),
              (QStringList{"copyDeviceIdentifier A", "closeService A", "stopSession A",
                           "disconnect A"}));
    EXPECT_EQ(manager.count(), 1);
    EXPECT_EQ(recorder.changes.back(), (Change{1, 1, "A"}));
    writeAll(access.servicePeer(a), message("Alpha", "two"));
    writeAll(access.servicePeer(a), message("Alpha", "three"));
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.logs.size() >= 3; }));
    EXPECT_EQ(recorder.logs, (std::vector<QString>{"one", "two", "three"}));
}

TEST_F(ManagerTest, AReattachThatFailsPostsTheDetach) {
    const DeviceHandle a = access.attach("A");
    access.setScript("A", {.service = DeviceError::ServiceFailed});
    access.notify(a, kDeviceAttached);
    EXPECT_EQ(manager.count(), 0);
    const std::vector<Change> expected = {{1, 1, "A"}, {0, 0, "A"}};
    EXPECT_EQ(recorder.changes, expected);
}

}  // namespace
