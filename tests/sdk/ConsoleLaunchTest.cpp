// The console starts the SDK first thing at launch: one launch report per start, and no
// request file at all when no collector is configured.
#include "CrashTestSupport.h"
#include "QAVRequestManager.h"
#include "SdkTestSupport.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

using namespace std::chrono_literals;

constexpr int kStartTimeoutMs = 20000;
constexpr int kPollMs = 20;

// Polls `condition` until it holds or the deadline passes (the console is another
// process: there is no event of its own to wait for).
bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

class ConsoleLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { sdktest::clearRequestsFolder(); }
    void TearDown() override {
        if (pelko_.state() != QProcess::NotRunning) {
            pelko_.kill();
            pelko_.waitForFinished(10000);
        }
        sdktest::clearRequestsFolder();
    }

    void start(const QString& collectorURL) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QAV_COLLECTOR_URL", collectorURL);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A console of its own: not handed over to another running instance.
        env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        pelko_.setProcessEnvironment(env);
        pelko_.setStandardOutputFile(QProcess::nullDevice());
        pelko_.start(QStringLiteral(PELKO_BINARY), {});
        ASSERT_TRUE(pelko_.waitForStarted(kStartTimeoutMs));
    }

    QTemporaryDir runtimeDir_;
    QProcess pelko_;
};

TEST_F(ConsoleLaunchTest, OneLaunchReportAtStart) {
    TestCollector collector;
    start(collector.url(""));
    ASSERT_TRUE(collector.waitForRequests(1, 20s));
    // Delivered: the request file goes once the collector has answered.
    EXPECT_TRUE(waitUntil([] { return sdktest::requestsFolderEntries().isEmpty(); }));
    EXPECT_EQ(collector.requestCount(), 1);
    const TestCollector::Request request = collector.requests().first();
    EXPECT_EQ(request.path, "/actived");
    EXPECT_EQ(sdktest::bodyObject(request).value("key"), PELKO_APP_KEY);
}

// A request saved by an earlier run shows that the SDK started: the sweep, 1 s after
// the start, delivers it. The launch report, which would have been saved before that,
// left no file.
TEST_F(ConsoleLaunchTest, NoCollectorNoRequestFile) {
    TestCollector earlier;
    auto saved = std::make_shared<QAVMutableURLRequest>(QUrl(earlier.url("/earlier")));
    saved->setHTTPMethod("POST");
    ASSERT_FALSE(QAVRequestManager::saveReq(saved).isEmpty());
    start(QString());
    ASSERT_TRUE(earlier.waitForRequests(1, 20s));
    EXPECT_TRUE(waitUntil([] { return sdktest::requestsFolderEntries().isEmpty(); }))
        << sdktest::requestsFolderEntries().join(' ').toStdString();
    EXPECT_EQ(earlier.requestCount(), 1);
}

}  // namespace
