#include "QAVPelkoUtils.h"

#include "TempTree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kShell = QStringLiteral("/bin/sh");

std::optional<QString> shell(const QString& script, const QStringList& extra = {}) {
    return QAVPelkoUtils::runCommand(kShell, QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + extra);
}

TEST(CommandRunner, ReturnsStandardOutputWhateverTheExitStatus) {
    EXPECT_EQ(shell(QStringLiteral("printf 'a\\nb\\n'")), QStringLiteral("a\nb\n"));
    EXPECT_EQ(shell(QStringLiteral("printf partial; exit 3")), QStringLiteral("partial"));
    EXPECT_EQ(shell(QStringLiteral("printf 'ünï'")), QStringLiteral("ünï"));
    const std::optional<QString> empty = shell(QStringLiteral("true"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(CommandRunner, PassesArgumentsWithoutAShell) {
    const QStringList args{QStringLiteral("$HOME"), QStringLiteral("a b; echo no"),
                           QStringLiteral("*"), QString()};
    EXPECT_EQ(shell(QStringLiteral("printf '[%s]' \"$@\""), args),
              QStringLiteral("[$HOME][a b; echo no][*][]"));
}

TEST(CommandRunner, ReadsOutputLargerThanAPipeToTheEnd) {
    // A reader that waited for the exit before reading would deadlock on a full pipe.
    const std::optional<QString> out = shell(QStringLiteral("head -c 1000000 /dev/zero | tr '\\0' x"));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 1000000);
}

TEST(CommandRunner, OutputThatIsNotUtf8IsAbsent) {
    EXPECT_FALSE(shell(QStringLiteral("printf 'ok\\377'")).has_value());
    EXPECT_FALSE(shell(QStringLiteral("printf '\\355\\240\\200'")).has_value());  // a surrogate
}

TEST(CommandRunner, AToolThatCannotStartGivesAbsentOutput) {
    TempTree tree;
    const QString notExecutable = tree.write(QStringLiteral("tool"), "#!/bin/sh\necho hi\n");
    for (const QString& path : {QStringLiteral("/nonexistent/tool"), QString(), notExecutable})
        EXPECT_FALSE(QAVPelkoUtils::runCommand(path, {}).has_value()) << path.toStdString();
}

TEST(CommandRunner, BackgroundFormCallsBackOnTheMainThread) {
    QEventLoop loop;
    std::optional<QString> received;
    QThread* callbackThread = nullptr;
    QAVPelkoUtils::runCommandInBackground(kShell, {QStringLiteral("-c"), QStringLiteral("printf done")},
                                          [&](const std::optional<QString>& output) {
                                              received = output;
                                              callbackThread = QThread::currentThread();
                                              loop.quit();
                                          });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(received, QStringLiteral("done"));
    EXPECT_EQ(callbackThread, QCoreApplication::instance()->thread());
}

TEST(CommandRunner, BackgroundCommandsRunAtTheLowestPriority) {
    QEventLoop loop;
    std::optional<QString> nice;
    // Field 19 of /proc/PID/stat is the nice value of the shell the pool started.
    QAVPelkoUtils::runCommandInBackground(kShell, {QStringLiteral("-c"), QStringLiteral("cut -d' ' -f19 /proc/$$/stat")},
                                          [&](const std::optional<QString>& output) {
                                              nice = output;
                                              loop.quit();
                                          });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(nice, QStringLiteral("19\n"));
}

TEST(CommandRunner, BackgroundFormWithoutCallbackStillRuns) {
    TempTree tree;
    const QString fifo = tree.path(QStringLiteral("ran"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QAVPelkoUtils::runCommandInBackground(
        kShell, {QStringLiteral("-c"), QStringLiteral("echo ran > \"$1\""), QStringLiteral("sh"), fifo}, nullptr);
    // Opening the FIFO blocks until the command writes to it: proof that it ran.
    QFile reader(fifo);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.readAll(), QByteArray("ran\n"));
}

}  // namespace
