// The console starts the SDK first thing at launch: one launch report per start, and no
// request file at all when no collector is configured.
#include "SdkTestSupport.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;

constexpr int kStartTimeoutMs = 20000;

class ConsoleLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { sdktest::clearRequestsFolder(); }
    void TearDown() override {
        if (pelko_.state() != QProcess::NotRunning) {
            pelko_.terminate();
            if (!pelko_.waitForFinished(10000)) pelko_.kill();
            pelko_.waitForFinished(10000);
        }
        sdktest::clearRequestsFolder();
    }

    void start(const QString& collectorURL) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QAV_COLLECTOR_URL", collectorURL);
        env.insert("QAV_LOG", "");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A console of its own: not handed over to another running instance.
        env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        pelko_.setProcessEnvironment(env);
        pelko_.start(QStringLiteral(PELKO_BINARY), {});
        ASSERT_TRUE(pelko_.waitForStarted(kStartTimeoutMs));
    }

    // Reads the console's standard output until `text` shows up, or the deadline passes.
    bool waitForOutput(const QByteArray& text) {
        QDeadlineTimer deadline(kStartTimeoutMs);
        while (!output_.contains(text) && !deadline.hasExpired()) {
            if (!pelko_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
            output_ += pelko_.readAllStandardOutput();
        }
        return output_.contains(text);
    }

    QTemporaryDir runtimeDir_;
    QProcess pelko_;
    QByteArray output_;
};

TEST_F(ConsoleLaunchTest, OneLaunchReportAtStart) {
    TestCollector collector;
    start(collector.url(""));
    ASSERT_TRUE(collector.waitForRequests(1, 20s));
    ASSERT_TRUE(waitForOutput("Delete Finished Req:")) << output_.toStdString();
    EXPECT_EQ(collector.requestCount(), 1);
    EXPECT_EQ(collector.requests().first().path, "/actived");
    EXPECT_FALSE(output_.contains(QByteArray(PELKO_APP_KEY))) << "the key must not be logged";
    EXPECT_TRUE(sdktest::requestsFolderEntries().isEmpty());
}

TEST_F(ConsoleLaunchTest, NoCollectorNoRequestFile) {
    start(QString());
    ASSERT_TRUE(waitForOutput("No collector URL is set")) << output_.toStdString();
    EXPECT_TRUE(sdktest::requestsFolderEntries().isEmpty());
}

}  // namespace
