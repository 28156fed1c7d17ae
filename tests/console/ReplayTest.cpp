#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int status;
    QByteArray out, err;
};

class Replay : public ::testing::Test {
protected:
    Outcome pelko(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
        env.remove(QStringLiteral("NO_COLOR"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PELKO_BINARY), args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    QString writeCapture(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("capture.syslog"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void setSetting(const char* key, bool value) {
        QDir().mkpath(config_.filePath(QStringLiteral("Pelko")));
        QFile f(config_.filePath(QStringLiteral("Pelko/Pelko.conf")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray("[General]\n") + key + '=' + (value ? "true" : "false") + '\n');
    }

    QTemporaryDir dir_, config_;
};

QByteArray capture() {
    QByteArray s;
    s += QByteArray("Dec 22 09:41:00 iPhone syslog_relay[0] <Notice>: Start\n") + '\0';
    s += QByteArray("Dec 22 09:41:01 iPhone SpringBoard[58] <Notice>: blocked\n") + '\0';
    s += QByteArray("Dec 22 09:41:02 iPhone installd[91] <Error>: \\M-d\\M-=\\M-  lit\n") + '\0';
    s += QByteArray("Dec  2 09:41:03 iPhone Demo[412] <Notice>: one\n  two\n") + '\0' + '\0';
    s += QByteArray("Dec 22 09:41:04 iPhone Demo[412] <Warning>: esc \x1b[31m end");  // no NUL
    return s;
}

TEST_F(Replay, PlainOutputIsTheTextOfTheLog) {
    const Outcome run = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), writeCapture(capture()), QStringLiteral("--color=never")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), std::string("────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ──────\n"
                                  "09:41:02 installd➜你 lit\n"
                                  "09:41:03 Demo➜one\n  two\n"
                                  "09:41:04 Demo➜esc \x1b[31m end\n"));
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(Replay, ChunkSizeDoesNotChangeTheOutput) {
    PELKO_REQUIRE_FIXTURES();  // the shared captures make the stream long and varied
    QByteArray stream = capture() + '\0';
    for (const char* name : {"syslog/libimobiledevice_issue37_ios71_device.txt",
                             "syslog/vis_encoded_message_bodies.txt"}) {
        QFile f(testsupport::fixturePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            stream += "Dec 22 09:41:00 iPhone Demo[1] <Notice>: " + line + '\n' + '\0';
    }
    const QString path = writeCapture(stream.repeated(20));
    QByteArray reference;
    for (const char* chunk : {"65536", "4096", "7", "1"}) {
        const Outcome run = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), path, QStringLiteral("--chunk"),
                               QString::fromLatin1(chunk), QStringLiteral("--color=always")});
        ASSERT_EQ(run.status, 0);
        if (reference.isEmpty()) reference = run.out;
        EXPECT_EQ(run.out, reference) << "chunk " << chunk;
    }
    EXPECT_GT(reference.count('\n'), 200);
}

TEST_F(Replay, StandardInputAndHandWrittenChunks) {
    const QString path = writeCapture(capture());
    const Outcome fromFile = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), path, QStringLiteral("--chunk=3"), QStringLiteral("--color=never")});
    const Outcome fromStdin = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), QStringLiteral("-"), QStringLiteral("--color=never")}, capture());
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(fromStdin.out, fromFile.out);
}

TEST_F(Replay, ColourAndEscapingOnRequest) {
    const Outcome run = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), writeCapture(capture()), QStringLiteral("--color=always")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains("\x1b[38;2;255;255;255;48;2;255;0;0m09:41:02\x1b[0m"));
    // With colour the device's own escape sequence is written visibly.
    EXPECT_TRUE(run.out.contains("esc \\x1B[31m end"));
}

TEST_F(Replay, SettingsAndOverrides) {
    setSetting("hideDate", true);
    setSetting("showDeviceName", true);
    const QString path = writeCapture(capture());
    Outcome run = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), path, QStringLiteral("--color=never")});
    EXPECT_TRUE(run.out.contains("[iPhone] installd➜")) << run.out.toStdString();
    run = pelko({QStringLiteral("--stdout"), QStringLiteral("--replay"), path, QStringLiteral("--color=never"),
                 QStringLiteral("--show-date"), QStringLiteral("--hide-device-name")});
    EXPECT_TRUE(run.out.contains("\n09:41:02 installd➜")) << run.out.toStdString();
}

TEST_F(Replay, BadInputGetsOneLineAndStatusTwo) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--stdout"), QStringLiteral("--replay"), dir_.filePath(QStringLiteral("missing"))}, "cannot read"},
        {{QStringLiteral("--stdout"), QStringLiteral("--replay"), dir_.path()}, "cannot read"},
        {{QStringLiteral("--replay"), QStringLiteral("x"), QStringLiteral("--chunk=0")}, "--chunk"},
        {{QStringLiteral("--color=sometimes"), QStringLiteral("--replay"), QStringLiteral("x")}, "--color"},
        {{QStringLiteral("--frobnicate")}, "frobnicate"},
    };
    for (const auto& c : cases) {
        const Outcome run = pelko(c.args);
        EXPECT_EQ(run.status, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(Replay, HelpSaysHowToUseIt) {
    const Outcome run = pelko({QStringLiteral("--help")});
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"--replay", "--chunk", "--color", "NO_COLOR", "--hide-date", "--show-device-name"})
        EXPECT_TRUE(run.out.contains(word)) << word;
}

}  // namespace
