// One console per user: the election under the lock, the private folder, and real
// launches racing each other.
#include "SingleInstance.h"
#include "SingleInstancePeer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 10000;

class Instance : public ::testing::Test {
protected:
    Instance() {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    ~Instance() override {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
    }
    // Asks from another thread, as a later launch would, while this one serves.
    static bool askFromAnotherThread(QSignalSpy& served, const QByteArray& request = SingleInstance::reopenRequest()) {
        std::atomic<bool> asked = false;
        std::thread later([&] { asked = SingleInstance().askRunning(request); });
        EXPECT_TRUE(served.wait(kWaitMs));
        later.join();
        return asked;
    }

    QTemporaryDir runtime, temp;
};

TEST_F(Instance, TheFirstWinsAndALaterOneHandsItsRequestOver) {
    SingleInstance running;
    EXPECT_FALSE(running.askRunningToReopen());  // no one to ask: it wins
    ASSERT_TRUE(running.listen());
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    EXPECT_TRUE(askFromAnotherThread(reopen));
    EXPECT_EQ(reopen.size(), 1);
    const QFileInfo folder(SingleInstance::folder());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    struct stat socket {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath() + "/console.socket").constData(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 077, 0u);
}

// A later --replay hands its file over, whatever bytes its path holds.
TEST_F(Instance, AReplayRequestCarriesItsPath) {
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QSignalSpy replay(&running, &SingleInstance::replayRequested);
    const QString path = QString::fromUtf8("/tmp/a capture\nwith a line end ✂.syslog");
    EXPECT_TRUE(askFromAnotherThread(replay, SingleInstance::replayRequest(path)));
    ASSERT_EQ(replay.size(), 1);
    EXPECT_EQ(replay[0][0].toString(), path);
}

// A message of one byte that carries one descriptor.
struct OneDescriptor {
    OneDescriptor() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

// The server's check of who connected: a socket whose other end another user made is
// refused. That end is made by a child that becomes another user and hands it over.
TEST(PeerCheck, OnlyTheSameUserIsTrusted) {
    int same[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, same), 0);
    EXPECT_TRUE(peerIsThisUser(same[0]));
    ::close(same[0]);
    ::close(same[1]);
    if (::getuid() != 0) GTEST_SKIP() << "a peer of another user needs root to make";

    int channel[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int other[2];
        if (::setuid(65534) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, other) != 0) ::_exit(1);
        OneDescriptor passed;
        cmsghdr* header = CMSG_FIRSTHDR(&passed.message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &other[0], sizeof(int));
        ::_exit(::sendmsg(channel[1], &passed.message, 0) == 1 ? 0 : 1);
    }
    OneDescriptor received;
    ASSERT_EQ(::recvmsg(channel[0], &received.message, 0), 1);
    int theirs = -1;
    std::memcpy(&theirs, CMSG_DATA(CMSG_FIRSTHDR(&received.message)), sizeof(int));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(peerIsThisUser(theirs));
    ::close(theirs);
    ::close(channel[0]);
    ::close(channel[1]);
}

// A console that died left its socket and its lock: the next launch takes both over.
TEST_F(Instance, WhatADeadConsoleLeftIsTakenOver) {
    const QString folder = SingleInstance::folder();
    QFile stale(folder + QStringLiteral("/console.socket"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next;
    EXPECT_FALSE(next.askRunningToReopen());
    EXPECT_TRUE(next.listen());
}

// Folders others may enter or own are refused: the console then runs alone.
TEST_F(Instance, AFolderThatIsNotPrivateIsRefused) {
    ASSERT_EQ(::chmod(runtime.path().toLocal8Bit().constData(), 0777), 0);
    EXPECT_TRUE(SingleInstance::folder().isEmpty());
    SingleInstance alone;
    EXPECT_FALSE(alone.askRunningToReopen());
    EXPECT_FALSE(alone.listen());
    ::chmod(runtime.path().toLocal8Bit().constData(), 0700);

    // Without XDG_RUNTIME_DIR the fallback in the temporary folder is used, made private.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = temp.filePath(QStringLiteral("pelko-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(fallback));
    ASSERT_EQ(::chmod(fallback.toLocal8Bit().constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::folder(), fallback);  // ours: closed to others, then used
    if (::getuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
    ASSERT_EQ(::chown(fallback.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_TRUE(SingleInstance::folder().isEmpty());
}

// Launches started together elect one console; the others hand over and exit 0.
// Catches a losing launch that removed the winner's live socket and served itself.
TEST_F(Instance, LaunchesAtTheSameTimeOpenOneWindow) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + home.filePath(QStringLiteral("none")));
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < 3; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessEnvironment(env);
        launches.back()->start(QStringLiteral(PELKO_BINARY), QStringList());
    }
    // The elected one never exits by itself: the first two to finish are the others.
    QEventLoop loop;
    int finished = 0;
    for (auto& p : launches) {
        QObject::connect(p.get(), &QProcess::finished, &loop, [&] {
            if (++finished == 2) loop.quit();
        });
    }
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(finished, 2);
    QProcess* window = nullptr;
    for (auto& p : launches) {
        if (p->state() != QProcess::NotRunning) {
            window = p.get();
            continue;
        }
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    ASSERT_NE(window, nullptr);

    // A later --replay is handed to the running window, not shown in a console of its own.
    QFile capture(home.filePath(QStringLiteral("capture.syslog")));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.close();
    QProcess replay;
    replay.setProcessEnvironment(env);
    replay.start(QStringLiteral(PELKO_BINARY), {QStringLiteral("--replay"), capture.fileName()});
    ASSERT_TRUE(replay.waitForFinished(kWaitMs));
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();

    // SIGTERM quits as the Quit action does: a normal exit that takes its socket along.
    const QString socket = runtime.filePath(QStringLiteral("pelko/console.socket"));
    EXPECT_TRUE(QFile::exists(socket));
    window->terminate();
    ASSERT_TRUE(window->waitForFinished(kWaitMs));
    EXPECT_EQ(window->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socket));
}

// Without a display the console writes to the terminal, saying so once, instead of
// aborting inside Qt.
TEST_F(Instance, WithoutADisplayTheLogGoesToStandardOutput) {
    QTemporaryDir home;
    QFile capture(home.filePath(QStringLiteral("capture.syslog")));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.write(QByteArray("Dec 22 09:41:02 iPhone Demo[91] <Notice>: hello there\n") + '\0');
    capture.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess pelko;
    pelko.setProcessEnvironment(env);
    pelko.start(QStringLiteral(PELKO_BINARY), {QStringLiteral("--replay"), capture.fileName()});
    ASSERT_TRUE(pelko.waitForFinished(kWaitMs));
    EXPECT_EQ(pelko.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pelko.exitCode(), 0);
    EXPECT_TRUE(pelko.readAllStandardOutput().contains("Demo\xE2\x9E\x9Chello there\n"));
    const QByteArray err = pelko.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("no display"));
}

}  // namespace
