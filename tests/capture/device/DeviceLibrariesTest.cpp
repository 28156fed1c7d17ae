// `pelko --stdout` opens libimobiledevice and libusbmuxd when the first device attaches,
// by dlopen, as the dynamic loader's own trace (LD_DEBUG=files) shows; where it cannot,
// it says why once, and the program goes on and ends cleanly.
#include "ProcessRun.h"
#include "SimulatedDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

const QByteArray kScenario = R"({"devices": [
  {"id": "A", "udid": "00008030-001A35E22E08802E", "attached": true,
   "stream": {"messages": ["Jan 12 10:11:12 iPhone MyApp[42] <Notice>: read through the library\n"]}},
  {"id": "B", "udid": "00008110-000A1B2C3D4E5F6A", "attached": true}]})";

class DeviceLibrariesTest : public ::testing::Test {
protected:
    void start(const QProcessEnvironment& extra) {
        ASSERT_TRUE(sim.start()) << sim.error().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("USBMUXD_SOCKET_ADDRESS", sim.address());
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path());
        for (const char* locale : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(locale);
        env.insert("LANG", "zh_CN.UTF-8");
        env.insert(extra);
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [&] { out += process.readAllStandardOutput(); });
        process.start(PELKO_BINARY_PATH, {"--stdout", "--color=never"});
    }
    int terminate() {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        waitForOutput(process, [&] { return process.state() == QProcess::NotRunning; });
        out += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    SimulatedDevice sim{kScenario};
    QTemporaryDir home;
    QByteArray out;
    QProcess process;
};

// "file=NAME [...]; needed by ..." or "...; dynamically loaded by ..." of the libraries.
QStringList deviceLibraryLoads(const QString& traceFolder) {
    static const QRegularExpression load(QStringLiteral(
        "file=\\S*lib(imobiledevice|usbmuxd)[-.]\\S* .*(needed by|dynamically loaded by)"));
    QStringList loads;
    for (const QString& name : QDir(traceFolder).entryList(QDir::Files)) {
        QFile file(QDir(traceFolder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split('\n'))
            if (load.match(line).hasMatch()) loads.append(line.trimmed());
    }
    return loads;
}

TEST_F(DeviceLibrariesTest, TheFirstDeviceLoadsThemAtRunTime) {
    QTemporaryDir trace;
    QProcessEnvironment env;
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", trace.filePath("ld"));
    start(env);
    ASSERT_TRUE(waitForOutput(process, [&] { return out.contains("read through the library"); }))
        << out.toStdString();
    EXPECT_EQ(terminate(), 0);
    const QStringList loads = deviceLibraryLoads(trace.path());
    ASSERT_EQ(loads.filter("libimobiledevice-1.0").size(), 1) << loads.join('\n').toStdString();
    ASSERT_EQ(loads.filter("libusbmuxd-2.0").size(), 1) << loads.join('\n').toStdString();
    for (const QString& line : loads)
        EXPECT_TRUE(line.contains("dynamically loaded by")) << line.toStdString();
}

// Two devices attach; the note comes once, names the file and the loader's reason, and
// the program still ends as it should.
TEST_F(DeviceLibrariesTest, AnUnloadableLibraryIsNotedOnceAndNothingCrashes) {
    const QString missing = home.filePath("gone/libimobiledevice-1.0.so.6");
    QProcessEnvironment env;
    env.insert("PELKO_IMOBILEDEVICE_LIBRARY", missing);
    start(env);
    const QByteArray note = ("无法读取设备:" + missing + " cannot be loaded: ").toUtf8();
    ASSERT_TRUE(waitForOutput(process, [&] { return out.contains(note); })) << out.toStdString();
    sim.command("detach B");
    sim.command("attach B");
    ASSERT_TRUE(sim.waitForLine("event attach B"));
    EXPECT_EQ(terminate(), 0);
    EXPECT_EQ(out.count(note), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("No such file or directory")) << out.toStdString();
    EXPECT_FALSE(out.contains("read through the library"));
    EXPECT_EQ(sim.linesStartingWith("mux Connect"), QStringList());
}

}  // namespace
