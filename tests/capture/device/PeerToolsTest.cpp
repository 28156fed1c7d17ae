// libimobiledevice's own tools against the simulated device, so that the simulator is
// a faithful peer and not only a mirror of our client.

#include "ProcessRun.h"
#include "SimulatedDevice.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

namespace {

const QByteArray kScenario = R"({"devices": [
  {"id": "A", "udid": "00008030-001A35E22E08802E", "name": "iPhone", "attached": true,
   "stream": {"messages": ["Jan 12 10:11:12 iPhone MyApp[42] <Notice>: hello from the relay\n",
                           "Jan 12 10:11:13 iPhone SpringBoard[56] <Error>: second message\n"],
              "writes": [5]}},
  {"id": "B", "udid": "f0e1d2c3b4a5968778695a4b3c2d1e0f12345678", "attached": true}]})";

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

TEST(PeerToolsTest, IdeviceIdListsTheAttachedDevices) {
    if (tool("idevice_id").isEmpty()) GTEST_SKIP() << "idevice_id not installed (libimobiledevice-utils)";
    SimulatedDevice sim(kScenario);
    ASSERT_TRUE(sim.start()) << sim.error().toStdString();
    QProcess process;
    process.start(tool("idevice_id"), {"-l"});
    ASSERT_TRUE(waitForOutput(process, [&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"00008030-001A35E22E08802E", "f0e1d2c3b4a5968778695a4b3c2d1e0f12345678"}));
}

TEST(PeerToolsTest, IdevicesyslogReadsTheRelay) {
    if (tool("idevicesyslog").isEmpty()) GTEST_SKIP() << "idevicesyslog not installed (libimobiledevice-utils)";
    SimulatedDevice sim(kScenario);
    ASSERT_TRUE(sim.start()) << sim.error().toStdString();
    QProcess process;
    QByteArray out;
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { out += process.readAllStandardOutput(); });
    process.start(tool("idevicesyslog"), {"-u", "00008030-001A35E22E08802E", "--no-colors"});
    EXPECT_TRUE(waitForOutput(process, [&] { return out.contains("second message"); }))
        << out.toStdString();
    process.kill();
    process.waitForFinished(5000);
    EXPECT_TRUE(out.contains("MyApp[42] <Notice>: hello from the relay")) << out.toStdString();
    EXPECT_TRUE(sim.hasLine("lockdown A StartService com.apple.syslog_relay"));
    EXPECT_TRUE(sim.hasLine("relay A open"));
}

}  // namespace
