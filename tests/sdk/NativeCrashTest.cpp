// Native crashes, end to end: a child crashes, leaves one record and ends by its
// signal; the next run turns the record into one crash report for the collector.
#include "QAVRequestManager.h"
#include "CrashTestSupport.h"
#include "SdkTestSupport.h"
#include "SpawnAndWait.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>

namespace {

using sdktest::EnvSwitch;

constexpr int kProcessTimeoutMs = 60000;

// Runs the crash tool to its end; its raw wait status.
int spawnTool(const QStringList& args) {
    std::vector<std::string> words;
    for (const QString& a : args) words.push_back(a.toStdString());
    return spawnAndWait(QAV_CRASH_TOOL, std::move(words));
}

bool sweepDelivers() {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(QAV_CRASH_TOOL), {"sweep"});
    return tool.waitForFinished(kProcessTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

quint16 freePort() {
    TestCollector reserve;
    return reserve.port();
}

struct Case {
    const char* kind;
    int signal;
    const char* titleStart;
    const char* function;  // the crashing function, as the stack must name it
};

class NativeCrashTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer owns SIGSEGV, SIGBUS and SIGFPE in this build; "
                        "the native crash handler is tested in the plain build";
#endif
        sdktest::clearRequestsFolder();
    }
    void TearDown() override { sdktest::clearRequestsFolder(); }
};

TEST_P(NativeCrashTest, OneRecordThenOneReportNamingTheCrashingFunction) {
    const Case c = GetParam();
    const quint16 port = freePort();
    EnvSwitch url("QAV_COLLECTOR_URL", QString("http://127.0.0.1:%1").arg(port).toUtf8());

    const int status = spawnTool({"signal", c.kind});
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const QStringList left =
        QDir(QAVRequestManager::reqSaveFolder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left.first().endsWith(".crash"));

    TestCollector collector(port);
    ASSERT_TRUE(collector.isListening());
    ASSERT_TRUE(sweepDelivers());
    ASSERT_EQ(collector.requestCount(), 1);
    const TestCollector::Request request = collector.requests().first();
    EXPECT_EQ(request.path, "/crashes");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = sdktest::bodyObject(request);
    EXPECT_EQ(request.header("X-Request-ID"), body.value("request_id").toString().toLatin1());
    const QJsonObject crash = body.value("crash").toObject();
    EXPECT_TRUE(crash.value("title").toString().startsWith(c.titleStart))
        << crash.value("title").toString().toStdString();
    EXPECT_EQ(crash.value("signal").toInt(), c.signal);
    EXPECT_TRUE(crash.value("stack").toString().contains(c.function))
        << crash.value("stack").toString().toStdString();
    EXPECT_EQ(crash.value("md5").toString().size(), 32);
    EXPECT_EQ(body.value("customize").toObject().value("stage"), "before the crash");
    EXPECT_TRUE(sdktest::requestsFolderEntries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NativeCrashTest,
    ::testing::Values(Case{"null", SIGSEGV, "SIGSEGV at 0x0", "crashByNullStore"},
                      Case{"abort", SIGABRT, "SIGABRT", "crashByAbort"},
                      Case{"overflow", SIGSEGV, "SIGSEGV at 0x", "crashByStackOverflow"},
                      Case{"thread", SIGSEGV, "SIGSEGV at 0x0", "crashByNullStore"},
                      Case{"early", SIGSEGV, "SIGSEGV at 0x", "crashByStackOverflow"},
                      Case{"heap", SIGABRT, "SIGABRT", "crashWithDamagedHeap"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.kind); });

// A record that cannot be read is set aside, once, and never sent.
TEST(NativeCrashRecordTest, DamagedRecordIsSetAsideAndNotSent) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns the crash signals in this build";
#endif
    sdktest::clearRequestsFolder();
    TestCollector collector;
    EnvSwitch url("QAV_COLLECTOR_URL", collector.url("").toUtf8());
    QFile record(QAVRequestManager::reqSaveFolder() + "/DAMAGED.crash");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("QAVCrashRecord 1\nsig");
    record.close();
    QProcess tool;
    tool.start(QStringLiteral(QAV_CRASH_TOOL), {"sweep"});
    ASSERT_TRUE(tool.waitForFinished(kProcessTimeoutMs));
    EXPECT_EQ(collector.requestCount(), 0);
    EXPECT_FALSE(record.exists());
    EXPECT_TRUE(QFile::exists(QAVRequestManager::rejectedFolder() + "/DAMAGED.crash"));
    sdktest::clearRequestsFolder();
}

}  // namespace
