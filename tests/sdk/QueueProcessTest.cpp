#include "QAVRequestManager.h"
#include "QAVSavedRequest.h"
#include "SdkTestSupport.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using sdktest::clearRequestsFolder;
using sdktest::requestsFolderEntries;

constexpr int kProcessTimeoutMs = 60000;

// Runs the queue tool to its end; its standard output.
QByteArray runTool(const QStringList& args, int* exitCode = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral(QAV_QUEUE_TOOL), args);
    EXPECT_TRUE(tool.waitForFinished(kProcessTimeoutMs)) << args.join(' ').toStdString();
    if (exitCode) *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

QMap<QByteArray, int> bodyCounts(const QList<TestCollector::Request>& requests) {
    QMap<QByteArray, int> counts;
    for (const auto& r : requests) ++counts[r.body];
    return counts;
}

// A loopback port whose connections are never accepted: a request sent there waits
// for an answer that never comes.
class SilentPeer {
public:
    SilentPeer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() { ::close(fd_); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_;
    quint16 port_ = 0;
};

class QueueProcessTest : public ::testing::Test {
protected:
    void SetUp() override { clearRequestsFolder(); }
    void TearDown() override { clearRequestsFolder(); }
};

// What one run could not deliver, the next run's sweep delivers, once.
TEST_F(QueueProcessTest, NextRunDeliversWhatThisRunCouldNot) {
    quint16 port = 0;
    {
        TestCollector reserve;
        port = reserve.port();
    }
    const QString url = QString("http://127.0.0.1:%1/restart").arg(port);
    EXPECT_EQ(runTool({"send", url, "restart-body"}), "error -1009\n");
    ASSERT_EQ(requestsFolderEntries().size(), 1);

    TestCollector collector(port);
    ASSERT_TRUE(collector.isListening());
    int exitCode = -1;
    runTool({"sweep"}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(collector.requestCount(), 1);
    EXPECT_EQ(collector.requests()[0].body, "restart-body");
    EXPECT_EQ(collector.requests()[0].path, "/restart");
    EXPECT_TRUE(requestsFolderEntries().isEmpty());
}

// A libcurl that cannot be loaded (missing, or some other library) is a transport
// failure like any other: the error names the file and the loader's reason, and the
// request stays saved until a run that has the library delivers it. So is one that
// cannot limit the protocols a transfer and its redirects may use: nothing is sent.
TEST_F(QueueProcessTest, UnloadableCurlFailsTheTransferAndKeepsTheRequest) {
    const struct {
        QString library;
        QString reason;
    } cases[] = {
        {"/nonexistent/libcurl.so.4",
         "/nonexistent/libcurl.so.4 cannot be loaded: cannot open shared object file"},
        {"libQt6Core.so.6", "libQt6Core.so.6 cannot be loaded: curl_global_init not found"},
        {QAV_OLD_CURL, "An unknown option was passed in to libcurl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        clearRequestsFolder();
        TestCollector collector;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QAV_CURL_LIBRARY", c.library);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(QAV_QUEUE_TOOL),
                   {"send", collector.url("/unloaded"), "kept-body"});
        ASSERT_TRUE(tool.waitForFinished(kProcessTimeoutMs));
        EXPECT_EQ(tool.readAllStandardOutput(), "error -1\n");
        const QString description = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_TRUE(description.contains(c.reason)) << description.toStdString();
        EXPECT_EQ(collector.requestCount(), 0);
        ASSERT_EQ(requestsFolderEntries().size(), 1);

        int exitCode = -1;
        runTool({"sweep"}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        ASSERT_EQ(collector.requestCount(), 1);
        EXPECT_EQ(collector.requests()[0].body, "kept-body");
    }
}

// A host that only sends (it never called handleCrashWithKey) and returns from main
// while its transfer still waits: the manager's stop at the process's end cancels the
// transfer, so no request thread runs on into exit(), and the request stays saved.
TEST_F(QueueProcessTest, ProcessEndCancelsAWaitingTransferAndKeepsItsRequest) {
    SilentPeer peer;
    ASSERT_NE(peer.port(), 0);
    const QString url = QString("http://127.0.0.1:%1/left").arg(peer.port());
    EXPECT_EQ(runTool({"leave", url, "left-body"}), "error -999\n");
    const QStringList left = requestsFolderEntries();
    ASSERT_EQ(left.size(), 1);
    const QAVURLRequestPtr request =
        QAVSavedRequest::read(QAVRequestManager::reqSaveFolder() + "/" + left.first());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->HTTPBody(), "left-body");
}

// A process killed at any moment of saving and sending leaves only whole files, and
// the next process delivers each of them once. Each round kills after a random number
// of saves, so the kill lands between, during and after writes and sends.
TEST_F(QueueProcessTest, KilledProcessLeavesOnlyWholeFilesForTheNextRun) {
    constexpr int kRequests = 200, kRounds = 4;
    quint16 port = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        clearRequestsFolder();
        QSet<QByteArray> saved;
        QList<TestCollector::Request> deliveredBeforeKill;
        {
            TestCollector collector(port);
            ASSERT_TRUE(collector.isListening());
            port = collector.port();
            collector.setDefaultReply({200, "text/plain", "ok", 1});
            QProcess tool;
            tool.start(QStringLiteral(QAV_QUEUE_TOOL),
                       {"flood", collector.url("/fault"), QString::number(kRequests)});
            ASSERT_TRUE(tool.waitForStarted());
            const int killAfter = QRandomGenerator::global()->bounded(1, kRequests);
            while (saved.size() < killAfter && tool.state() == QProcess::Running) {
                if (!tool.canReadLine() && !tool.waitForReadyRead(kProcessTimeoutMs)) break;
                while (tool.canReadLine()) {
                    const QByteArray line = tool.readLine().trimmed();
                    if (line.startsWith("saved ")) saved.insert("req-" + line.mid(6));
                }
            }
            ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
            ASSERT_TRUE(tool.waitForFinished(kProcessTimeoutMs));
            collector.stop();  // finishes what it had accepted
            deliveredBeforeKill = collector.requests();
        }

        QSet<QByteArray> onDisk;
        for (const QString& name : requestsFolderEntries()) {
            ASSERT_TRUE(QRegularExpression("^[0-9A-F-]{36}\\.req$").match(name).hasMatch())
                << "stray entry " << name.toStdString();
            const QAVURLRequestPtr request =
                QAVSavedRequest::read(QAVRequestManager::reqSaveFolder() + "/" + name);
            ASSERT_TRUE(request) << "undecodable file " << name.toStdString();
            onDisk.insert(request->HTTPBody());
        }

        TestCollector collector(port);
        ASSERT_TRUE(collector.isListening());
        int exitCode = -1;
        runTool({"sweep"}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        const QMap<QByteArray, int> afterRestart = bodyCounts(collector.requests());
        EXPECT_EQ(QSet<QByteArray>(afterRestart.keyBegin(), afterRestart.keyEnd()), onDisk);
        for (auto it = afterRestart.cbegin(); it != afterRestart.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " delivered twice";
        const QMap<QByteArray, int> beforeKill = bodyCounts(deliveredBeforeKill);
        for (const QByteArray& body : saved)
            EXPECT_TRUE(beforeKill.contains(body) || afterRestart.contains(body))
                << body.toStdString() << " was saved but never delivered";
        EXPECT_TRUE(requestsFolderEntries().isEmpty());
    }
}

// One sweep delivers a thousand saved requests, never more than three at a time and
// none twice.
TEST_F(QueueProcessTest, SweepDeliversAThousandRequestsThreeAtATime) {
    constexpr int kRequests = 1000;
    TestCollector collector;
    collector.setDefaultReply({200, "text/plain", "ok", 2});
    ASSERT_TRUE(sdktest::saveRequests(collector.url("/load"), "load-", kRequests));
    QAVRequestManager manager;
    manager.sendAllEventuallyRequests();
    manager.sweepQueue()->waitForDone();
    manager.requestQueue()->waitForDone();
    const QMap<QByteArray, int> counts = bodyCounts(collector.requests());
    EXPECT_EQ(counts.size(), kRequests);
    EXPECT_EQ(collector.requestCount(), kRequests);
    EXPECT_LE(collector.maxConcurrent(), 3);
    EXPECT_TRUE(requestsFolderEntries().isEmpty());
    EXPECT_EQ(manager.eventuallyReqFiles().size(), kRequests);
}

// Two processes on one data folder (a window and a --stdout, say) share the queue: each
// saved request is claimed by one of them and delivered once.
TEST_F(QueueProcessTest, TwoProcessesOnOneFolderDeliverEachRequestOnce) {
    constexpr int kRequests = 300;
    TestCollector collector;
    collector.setDefaultReply({200, "text/plain", "ok", 2});
    ASSERT_TRUE(sdktest::saveRequests(collector.url("/shared"), "shared-", kRequests));
    QProcess first, second;
    first.start(QStringLiteral(QAV_QUEUE_TOOL), {"sweep"});
    second.start(QStringLiteral(QAV_QUEUE_TOOL), {"sweep"});
    ASSERT_TRUE(first.waitForFinished(kProcessTimeoutMs));
    ASSERT_TRUE(second.waitForFinished(kProcessTimeoutMs));
    const QMap<QByteArray, int> counts = bodyCounts(collector.requests());
    EXPECT_EQ(counts.size(), kRequests);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " delivered twice";
    EXPECT_TRUE(requestsFolderEntries().isEmpty());
}

}  // namespace
