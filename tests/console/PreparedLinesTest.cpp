// A replay's records presented ahead on another thread reach every sink as the same
// records presented in their turn would: through the filter, between notes and records
// that were not prepared, into sinks of two forms and a sink that takes nothing prepared.
#include "ConsoleSession.h"
#include "LogFilterOptions.h"
#include "PresentedLineBatch.h"
#include "SyslogReader.h"
#include "TerminalSink.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A terminal sink that counts the lines it took prepared.
class CountingSink : public TerminalSink {
public:
    using TerminalSink::TerminalSink;
    bool writePrepared(const PresentedLineBatch& batch, std::size_t index) override {
        ++prepared;
        return TerminalSink::writePrepared(batch, index);
    }
    int prepared = 0;
};

// Takes nothing prepared: it is handed each line.
class TextSink : public LogSink {
public:
    void write(const PresentedLine& line) override { text += line.toString(); }
    void setStatus(const QString&) override {}
    void clear() override {}
    QString text;
};

QByteArray message(const char* process, const char* level, const char* text) {
    return QByteArray("Jan 12 10:11:12 iPhone ") + process + "[56] <" + level + ">: " + text +
           "\n" + QByteArray(1, '\0');
}

// A separator, a relay record without "Start", a blocked process, a highlighted one,
// a trigger and an untrigger, and text a terminal must see escaped.
QByteArray capture() {
    return message("syslog_relay", "Notice", "Start") + message("MyApp", "Notice", "one") +
           message("Mail", "Error", "two go") + message("SpringBoard", "Notice", "blocked") +
           message("MyApp", "Warning", "three \x1b[31m\xE2\x80\xAE") +
           message("syslog_relay", "Notice", "other") + message("Mail", "Notice", "four stop") +
           message("MyApp", "Error", "five\nlines") + message("Network", "Notice", "six go") +
           message("MyApp", "Notice", "seven");
}

LogFilter filterOf(const QStringList& flags) {
    QCommandLineParser parser;
    parser.addOptions(LogFilterOptions::options());
    EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("pelko")} + flags));
    LogFilter filter;
    EXPECT_EQ(LogFilterOptions::read(parser, filter), QString());
    return filter;
}

struct Shown {
    QByteArray plain, colour;
    QString text;
    qsizetype hidden = 0;
    int prepared = 0;
};

// What each sink shows of capture() under `flags`. With `ahead`, the records are
// presented ahead and the session is told; else it presents each in its turn. A note
// and a record of no batch come between the records either way.
Shown show(const QStringList& flags, bool ahead) {
    QTemporaryDir dir;
    Shown shown;
    std::FILE* plainFile = std::fopen(qPrintable(dir.filePath("plain")), "w");
    {
        ConsoleSession session;
        session.options().showDate = true;
        session.options().setLightProcesses({QStringLiteral("Mail")});
        session.setFilter(filterOf(flags));
        session.filter().setBlockedProcesses({QStringLiteral("SpringBoard")});
        CountingSink& plainSink =
            session.addSink(std::make_unique<CountingSink>(plainFile, TerminalSink::Options{}));
        int error = 0;
        TerminalSink& colourSink = session.addSink(
            TerminalSink::openFile(dir.filePath("colour"), {.color = true, .escapeControls = true}, &error));
        TextSink& textSink = session.addSink(std::make_unique<TextSink>());

        SyslogReader::installPattern();
        LinePreparer preparer(session.options(), session.filter().filter(),
                              {plainSink.format(), colourSink.format()});
        PresentedLineBatch batch;
        SyslogStream stream;
        SyslogReader::parseChunk(stream, capture(),
                                 [&](const SyslogReader::ParsedMessage& m) { preparer.add(m, batch); });
        if (ahead) session.prepare(&batch);
        const LogInfo unprepared(u"Jan 12 10:11:13", u"iPhone", u"MyApp", 1, u"not prepared");
        for (std::size_t i = 0; i < batch.records().size(); ++i) {
            if (i == 3) session.note(QStringLiteral("a note"));
            if (i == 5) session.present(unprepared);
            session.present(batch.records()[i]);
        }
        session.flush();
        shown.hidden = session.filter().hidden();
        shown.text = textSink.text;
        shown.prepared = plainSink.prepared;
    }
    std::fclose(plainFile);
    auto read = [&](const char* name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    shown.plain = read("plain");
    shown.colour = read("colour");
    return shown;
}

TEST(PreparedLines, ReachEverySinkAsLinesPresentedInTheirTurn) {
    const QStringList cases[] = {{}, {"-p", "MyApp"}, {"-t", "go", "-T", "stop"}, {"--level", "error"}};
    for (const QStringList& flags : cases) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        const Shown ahead = show(flags, true), inTurn = show(flags, false);
        EXPECT_GT(ahead.prepared, 0);
        EXPECT_EQ(inTurn.prepared, 0);
        EXPECT_EQ(ahead.plain.toStdString(), inTurn.plain.toStdString());
        EXPECT_EQ(ahead.colour.toStdString(), inTurn.colour.toStdString());
        EXPECT_EQ(ahead.text, inTurn.text);
        EXPECT_EQ(ahead.hidden, inTurn.hidden);
        // The plain form is the text itself; the note and the record of no batch are there.
        EXPECT_EQ(ahead.plain, ahead.text.toUtf8());
        EXPECT_TRUE(ahead.plain.contains("a note\n"));
        EXPECT_EQ(ahead.colour.contains("three \\x1B[31m\\u202E"), ahead.plain.contains("three"));
    }
    // The filters narrow: refused lines sit between shown ones.
    EXPECT_EQ(show({}, true).plain.count('\n'), 11);
    EXPECT_EQ(show({"-p", "MyApp"}, true).hidden, 4);
    EXPECT_EQ(show({"-t", "go", "-T", "stop"}, true).plain,
              "────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ────── ✂︎ ──────\n"
              "10:11:12 Mail➜two go\n"
              "a note\n"
              "10:11:12 MyApp➜three \x1b[31m\xE2\x80\xAE\n"
              "10:11:13 MyApp➜not prepared\n"
              "10:11:12 Network➜six go\n"
              "10:11:12 MyApp➜seven\n");
}

}  // namespace
