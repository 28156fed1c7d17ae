// pelko runs its terminal modes without the GUI libraries: the dynamic loader's own trace
// (LD_DEBUG=files) of the real program shows neither Qt Gui nor Qt Widgets. A window is
// the window program, which the same process becomes; where that program is missing or
// cannot run, pelko says so in one line and fails.
#include "LoaderTrace.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

constexpr int kWaitMs = 30000;

// The program's surroundings: private folders, no device, and no display unless asked.
QProcessEnvironment isolated(const QTemporaryDir& home, bool display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("USBMUXD_SOCKET_ADDRESS", "UNIX:" + home.filePath("none"));
    return env;
}

bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(WindowProgram, TerminalModesLoadNoGuiLibraries) {
    QTemporaryDir home;
    const QString empty = home.filePath("empty.log");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    const struct {
        QStringList args;
        bool display;
        int exitCode;
    } cases[] = {
        {{"--stdout", "--color=never", "--replay", empty}, true, 0},
        {{"--stdout", "--replay", "-"}, true, 0},
        {{"--stdout", "--replay", empty, "--output", home.filePath("saved.log")}, true, 0},
        {{"--replay", empty}, false, 0},  // no display: the log goes to standard output
        {{"--help"}, true, 0},
        {{"--version"}, true, 0},
        {{"--no-such-option"}, true, 2},
        {{"projects", "--help"}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LoaderTrace trace;
        QProcessEnvironment env = isolated(home, c.display);
        trace.addTo(env);
        QProcess pelko;
        pelko.setProcessEnvironment(env);
        pelko.start(PELKO_BINARY, c.args);
        pelko.closeWriteChannel();
        ASSERT_TRUE(pelko.waitForFinished(kWaitMs));
        EXPECT_EQ(pelko.exitCode(), c.exitCode) << pelko.readAllStandardError().toStdString();
        // The trace itself works: the program's own libraries are in it.
        EXPECT_FALSE(trace.loadsOf("libQt6Core").isEmpty()) << trace.loads().size() << " loads";
        EXPECT_EQ(trace.loadsOf("libQt6Gui") + trace.loadsOf("libQt6Widgets"), QStringList());
    }
}

// The control: with a display the process becomes the window program, keeping its pid,
// and that one loads Qt Widgets and opens the console's window.
TEST(WindowProgram, AWindowIsTheWindowProgramInTheSameProcess) {
    QTemporaryDir home;
    const LoaderTrace trace;
    QProcessEnvironment env = isolated(home, true);
    trace.addTo(env);
    QProcess pelko;
    pelko.setProcessEnvironment(env);
    pelko.start(PELKO_BINARY, QStringList());
    ASSERT_TRUE(pelko.waitForStarted(kWaitMs));
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pelko.processId());
    const QString window = QFileInfo(PELKO_WINDOW_BINARY).canonicalFilePath();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(exe).canonicalFilePath() == window; }))
        << QFileInfo(exe).canonicalFilePath().toStdString();
    // The window's single instance listens once the window is up.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(home.filePath("pelko/console.socket")); }));
    EXPECT_FALSE(trace.loadsOf("libQt6Widgets").isEmpty());
    // How SIGTERM ends a window is Instance's to check; here it may come before the
    // window handles it.
    pelko.terminate();
    EXPECT_TRUE(pelko.waitForFinished(kWaitMs));
}

// pelko alone in a folder, beside a window program that is absent or not a program.
TEST(WindowProgram, AWindowProgramThatCannotRunIsSaidInOneLine) {
    const struct {
        const char* name;
        QByteArray window;  // empty: none at all
        QByteArray said;
    } cases[] = {
        {"missing", {},
         "pelko: cannot open the window: pelko-window was not found beside pelko nor in "},
        {"broken", "not a program\n", "pelko: cannot open the window: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString pelkoCopy = home.filePath("bin/pelko");
        ASSERT_TRUE(QDir().mkpath(home.filePath("bin")));
        ASSERT_TRUE(QFile::copy(PELKO_BINARY, pelkoCopy));
        if (!c.window.isEmpty()) {
            QFile window(home.filePath("bin/pelko-window"));
            ASSERT_TRUE(window.open(QIODevice::WriteOnly));
            window.write(c.window);
            window.setPermissions(window.permissions() | QFileDevice::ExeOwner);
        }
        QProcess pelko;
        pelko.setProcessEnvironment(isolated(home, true));
        pelko.start(pelkoCopy, {"--replay", home.filePath("capture.log")});
        ASSERT_TRUE(pelko.waitForFinished(kWaitMs));
        EXPECT_EQ(pelko.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pelko.exitCode(), 1);
        const QByteArray err = pelko.readAllStandardError();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(c.said)) << err.toStdString();
        EXPECT_EQ(pelko.readAllStandardOutput(), QByteArray());
    }
}

}  // namespace
