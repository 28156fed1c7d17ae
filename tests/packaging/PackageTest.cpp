// `cpack -G DEB` from the build tree makes a package that unpacks into the usual places
// and whose programs run from there.
#include "TempTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kBinary = QStringLiteral(PELKO_BINARY_DIR);

QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(root.size());
    files.sort();
    return files;
}

// The pid of a child of `parent` that runs `name`, or 0.
qint64 childNamed(qint64 parent, const QByteArray& name) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();  // "pid (name) state ppid ..."
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 &&
            rest[1].toLongLong() == parent)
            return entry.toLongLong();
    }
    return 0;
}

// The installed pelko hands a window over to the installed window program, in the same
// process, and that one finds the simulator installed beside pelko for a demo.
void expectDemoWindow(const QString& root) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PATH", "/nonexistent");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    QProcess pelko;
    pelko.setProcessEnvironment(env);
    pelko.start(root + "/usr/bin/pelko", {"--demo"});
    ASSERT_TRUE(pelko.waitForStarted());
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pelko.processId());
    const QString window = QFileInfo(root + "/usr/libexec/pelko/pelko-window").canonicalFilePath();
    const QDeadlineTimer deadline(30000);
    bool simulated = false;
    while (!simulated && !deadline.hasExpired() && pelko.state() == QProcess::Running) {
        QThread::msleep(20);
        simulated = QFileInfo(exe).canonicalFilePath() == window &&
                    childNamed(pelko.processId(), "pelko-devicesim") != 0;
    }
    EXPECT_TRUE(simulated) << pelko.readAllStandardError().constData();
    pelko.terminate();
    EXPECT_TRUE(pelko.waitForFinished());
}

TEST(DebianPackage, UnpacksAndRuns) {
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps are not installed (packages dpkg, dpkg-dev)";
    TempTree tree;
    const ToolRun made = runTool(QStringLiteral(PELKO_CPACK),
                                 {"-G", "DEB", "--config", kBinary + "/CPackConfig.cmake", "-B", tree.path("out")});
    ASSERT_EQ(made.exitCode, 0) << made.out.constData() << made.err.constData();
    const QStringList debs = QDir(tree.path("out")).entryList({"*.deb"});
    ASSERT_EQ(debs.size(), 1);
    const QString deb = tree.path("out/" + debs.first());
    EXPECT_TRUE(debs.first().startsWith("pelko_" PELKO_VERSION "_")) << debs.first().toStdString();

    const ToolRun depends = runTool(dpkgDeb, {"-f", deb, "Depends"});
    for (const char* library : {"libqt6widgets6", "libqt6network6", "libimobiledevice6", "libplist3",
                                "libusbmuxd6", "libcurl4", "libqt6sql6-sqlite"})
        EXPECT_TRUE(depends.out.contains(library)) << library << " in " << depends.out.constData();
    EXPECT_EQ(runTool(dpkgDeb, {"-f", deb, "Recommends"}).out.trimmed(), "usbmuxd");

    const QString root = tree.path("root");
    ASSERT_EQ(runTool(dpkgDeb, {"-x", deb, root}).exitCode, 0);
    EXPECT_EQ(filesBelow(root), (QStringList{
        "/usr/bin/pelko",
        "/usr/bin/pelko-collector",
        "/usr/bin/pelko-devicesim",
        "/usr/bin/pelko-mdfind",
        "/usr/lib/systemd/user/pelko-collector.service",
        "/usr/libexec/pelko/pelko-window",
        "/usr/share/applications/pelko.desktop",
        "/usr/share/bash-completion/completions/pelko",
        "/usr/share/bash-completion/completions/pelko-devicesim",
        "/usr/share/bash-completion/completions/pelko-mdfind",
        "/usr/share/icons/hicolor/scalable/apps/pelko.svg",
        "/usr/share/man/man1/pelko-collector.1.gz",
        "/usr/share/man/man1/pelko-devicesim.1.gz",
        "/usr/share/man/man1/pelko-mdfind.1.gz",
        "/usr/share/man/man1/pelko.1.gz",
        "/usr/share/metainfo/app.pelko.Pelko.metainfo.xml",
    }));

    for (const QString program : {"pelko", "pelko-mdfind", "pelko-devicesim", "pelko-collector"}) {
        const ToolRun run = runTool(root + "/usr/bin/" + program, {"--version"});
        EXPECT_EQ(run.exitCode, 0) << program.toStdString();
        EXPECT_EQ(run.out, (program + " " PELKO_VERSION "\n").toUtf8());
    }
    // The installed pelko finds the installed search tool beside it.
    tree.write("home/src/App.xcodeproj/project.pbxproj", "{ }");
    const ToolRun search = runTool(root + "/usr/bin/pelko", {"projects", "--in", tree.path("home/src")},
                                   {"PATH=/nonexistent"});
    EXPECT_EQ(search.exitCode, 0) << search.err.constData();
    EXPECT_TRUE(search.out.contains(tree.path("home/src/App.xcodeproj").toUtf8())) << search.out.constData();
    expectDemoWindow(root);
}

}  // namespace
