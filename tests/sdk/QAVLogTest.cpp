#include "QAVLog.h"
#include "SdkTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ctime>
#include <thread>
#include <vector>

namespace {

using sdktest::LogSwitch;
using sdktest::StdoutCapture;

QByteArray localTimeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[20];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

const QByteArray kTag = "\xe2\x93\x86\xe2\x92\xb6\xe2\x93\x8b ";  // "ⓆⒶⓋ "
const QByteArray kHalfBlock = "\xe2\x96\x90 ";                     // "▐ "

TEST(QAVLogTest, SilentWithoutTheVariable) {
    LogSwitch off(false);
    StdoutCapture capture;
    QAVLog("Request is nil");
    EXPECT_EQ(capture.finish(), QByteArray());
}

TEST(QAVLogTest, EmptyValueTurnsOutputOnAndTheEntryHasItsExactBytes) {
    LogSwitch on(true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        StdoutCapture capture;
        QAVLog("Request is nil");
        const QByteArray out = capture.finish();
        const std::time_t after = std::time(nullptr);
        if (before != after) continue;  // the second turned over; the time is ambiguous
        EXPECT_EQ(out, "\n" + kTag + localTimeText(before) + kHalfBlock + "Request is nil\n");
        return;
    }
    FAIL() << "the clock never held still for one call";
}

TEST(QAVLogTest, VariableSetLaterTakesEffectAtOnce) {
    StdoutCapture capture;
    {
        LogSwitch off(false);
        QAVLog("first");
    }
    {
        LogSwitch on(true);
        QAVLog("second");
    }
    const QByteArray out = capture.finish();
    EXPECT_FALSE(out.contains("first"));
    EXPECT_TRUE(out.contains("second"));
}

TEST(QAVLogTest, PlaceholdersTakeTypedArguments) {
    LogSwitch on(true);
    StdoutCapture capture;
    QAVLog("Save Request: %@", QString("/tmp/\u00e9.req"));
    QAVLog("Send All Eventually Requests:%@", QStringList{"a.req", "notes.txt"});
    QAVLog("%s|%d|%x|%5.2f|100%%", "c", -42, 255u, 3.14159);
    QAVLog("ptr %p", static_cast<const void*>(nullptr));
    QAVLog("bytes %@ missing %@", QByteArray("\x01\xff", 2));
    const QByteArray out = capture.finish();
    EXPECT_TRUE(out.contains(kHalfBlock + "Save Request: /tmp/\xc3\xa9.req\n"));
    EXPECT_TRUE(out.contains(kHalfBlock + "Send All Eventually Requests:(a.req, notes.txt)\n"));
    EXPECT_TRUE(out.contains(kHalfBlock + "c|-42|ff| 3.14|100%\n"));
    EXPECT_TRUE(out.contains(kHalfBlock + "ptr (nil)\n") || out.contains(kHalfBlock + "ptr 0x0\n"));
    // A placeholder without an argument prints nothing rather than reading garbage.
    EXPECT_TRUE(out.contains(kHalfBlock + "bytes <01 ff> missing \n"));
}

// Entries written by many threads at once must each come out whole: a fault in the
// single-write rule shows up as a torn or interleaved entry.
TEST(QAVLogTest, EntriesOfConcurrentThreadsNeverMix) {
    LogSwitch on(true);
    constexpr int kThreads = 8, kEntries = 200;
    StdoutCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                QAVLog("thread %d entry %d %@", t, i, QString(40, QChar('x' + t % 3)));
        });
    for (std::thread& thread : threads) thread.join();
    const QString out = QString::fromUtf8(capture.finish());
    const QRegularExpression entry(QStringLiteral(
        "\\n\u24c6\u24b6\u24cb \\d\\d:\\d\\d:\\d\\d\u2590 thread (\\d) entry (\\d+) ([xyz]{40})\\n"));
    int count = 0;
    qsizetype offset = 0;
    for (auto it = entry.globalMatch(out); it.hasNext(); ++count) {
        const QRegularExpressionMatch m = it.next();
        ASSERT_EQ(m.capturedStart(), offset) << "torn entry near " << out.mid(offset, 80).toStdString();
        offset = m.capturedEnd();
    }
    EXPECT_EQ(count, kThreads * kEntries);
    EXPECT_EQ(offset, out.size());
}

}  // namespace
