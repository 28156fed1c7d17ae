// `pelko --stdout` opens libimobiledevice and libusbmuxd when the first device attaches,
// by dlopen, as the dynamic loader's own trace (LD_DEBUG=files) shows; where it cannot,
// it says why once, and the program goes on and ends cleanly.
#include "LoaderTrace.h"
#include "ProcessRun.h"
#include "SimulatedDevice.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace {

const QByteArray kScenario = R"({"devices": [
  {"id": "A", "udid": "00008030-001A35E22E08802E", "attached": true,
   "stream": {"messages": ["Jan 12 10:11:12 iPhone MyApp[42] <Notice>: read through it\n"]}},
  {"id": "B", "udid": "00008110-000A1B2C3D4E5F6A", "attached": true}]})";

// The program against a simulator of its own, with `extra` in its environment.
struct ConsoleRun {
    explicit ConsoleRun(const QProcessEnvironment& extra) {
        EXPECT_TRUE(sim.start()) << sim.error().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("USBMUXD_SOCKET_ADDRESS", sim.address());
        env.insert("XDG_CONFIG_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path());
        for (const char* locale : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.remove(locale);
        env.insert("LANG", "zh_CN.UTF-8");
        env.insert(extra);
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        process.start(PELKO_BINARY_PATH, {"--stdout", "--color=never"});
    }
    bool shows(const QByteArray& text) {
        return waitForOutput(process, [&] { return out.contains(text); });
    }
    int terminate() {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        waitForOutput(process, [&] { return process.state() == QProcess::NotRunning; });
        out += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    SimulatedDevice sim{kScenario};
    QTemporaryDir home;
    // Before the process: its end may still deliver output here.
    QByteArray out;
    QProcess process;
};

TEST(DeviceLibrariesTest, TheFirstDeviceLoadsThemAtRunTime) {
    const LoaderTrace trace;
    QProcessEnvironment env;
    trace.addTo(env);
    ConsoleRun run(env);
    ASSERT_TRUE(run.shows("read through it")) << run.out.toStdString();
    EXPECT_EQ(run.terminate(), 0);
    const QStringList loads = trace.loadsOf("libimobiledevice") + trace.loadsOf("libusbmuxd");
    ASSERT_EQ(loads.filter("libimobiledevice-1.0").size(), 1) << loads.join('\n').toStdString();
    ASSERT_EQ(loads.filter("libusbmuxd-2.0").size(), 1) << loads.join('\n').toStdString();
    for (const QString& line : loads)
        EXPECT_TRUE(line.contains("dynamically loaded by")) << line.toStdString();
    // A device's log on the terminal needs no GUI library either.
    EXPECT_EQ(trace.loadsOf("libQt6Gui") + trace.loadsOf("libQt6Widgets"), QStringList());
}

// Two devices attach, then one again; the note comes once and names the file and the
// loader's reason; no device is reached, and the program still ends as it should.
TEST(DeviceLibrariesTest, AnUnloadableLibraryIsNotedOnceAndNothingCrashes) {
    QTemporaryDir folder;
    const QString missing = folder.filePath("gone/libimobiledevice-1.0.so.6");
    const struct {
        const char* variable;
        QString file;
        QByteArray reason;
    } cases[] = {
        {"PELKO_IMOBILEDEVICE_LIBRARY", missing,
         "cannot open shared object file: No such file or directory"},
        // A real library, but not libusbmuxd.
        {"PELKO_USBMUXD_LIBRARY", "libplist-2.0.so.3", "usbmuxd_read_pair_record not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        QProcessEnvironment env;
        env.insert(c.variable, c.file);
        ConsoleRun run(env);
        const QByteArray note = ("无法读取设备:" + c.file + " cannot be loaded: ").toUtf8();
        ASSERT_TRUE(run.shows(note)) << run.out.toStdString();
        run.sim.command("detach B");
        run.sim.command("attach B");
        ASSERT_TRUE(run.sim.waitForLine("event attach B"));
        EXPECT_EQ(run.terminate(), 0);
        EXPECT_EQ(run.out.count(note), 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(note + c.reason)) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("read through it"));
        EXPECT_EQ(run.sim.linesStartingWith("mux Connect"), QStringList());
    }
}

}  // namespace
