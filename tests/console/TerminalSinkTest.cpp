#include "LogStyle.h"
#include "Presentation.h"
#include "TerminalSink.h"

#include <gtest/gtest.h>

#include <QColor>

#include <array>
#include <cstdio>
#include <string>

namespace {

// Writes `lines` through a real FILE and returns what came out.
std::string render(const std::vector<PresentedLine>& lines, TerminalSink::Options options) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    {
        TerminalSink sink(out, options);
        for (const auto& line : lines) sink.write(line);
    }
    std::fclose(out);
    std::string written(data, size);
    std::free(data);
    return written;
}

PresentedLine line(const char16_t* log, int32_t level = 3, bool showDate = true) {
    PresentationOptions options;
    options.showDate = showDate;
    return *Presentation::present(
        LogInfo(u"Jan 12 10:11:12", u"iPhone", u"Demo", level, QStringView(log)), options);
}

const std::vector<PresentedLine> kLines = {line(u"two\nlines"),
                                           Presentation::note(QStringLiteral("note"))};

TEST(TerminalSink, WithoutColourWritesExactlyTheText) {
    EXPECT_EQ(render(kLines, {}), "10:11:12 Demo\xe2\x9e\x9ctwo\nlines\nnote\n");
}

TEST(TerminalSink, ColourIsSgrPerPieceResetBeforeEachLineEnd) {
    EXPECT_EQ(render(kLines, {.color = true}),
              "\x1b[38;2;255;255;255;48;2;255;0;0m10:11:12\x1b[0m"
              "\x1b[1;38;2;153;102;51;48;2;255;255;255m Demo\xe2\x9e\x9c\x1b[0m"
              "\x1b[38;2;170;170;170;48;2;255;255;255mtwo\x1b[0m\n"
              "\x1b[38;2;170;170;170;48;2;255;255;255mlines\x1b[0m\n"
              "\x1b[38;2;0;0;0;48;2;128;128;128mnote\x1b[0m\n");
}

// The text goes out as the record's UTF-8 bytes; C1 controls are two bytes there and
// must be escaped as one character, as the terminal would read them.
// The terminal rounds the log's colours as the window's QColor does, so its SGR
// values are the window's pixels.
TEST(TerminalSink, ColoursAreTheOnesTheWindowPaints) {
    using namespace LogStyle;
    for (const StyleColor c : {clearColor(), blackColor(), whiteColor(), grayColor(),
                               lightGrayColor(), redColor(), orangeColor(), blueColor(),
                               brownColor(), amberColor()}) {
        const QColor painted = c;
        SCOPED_TRACE(painted.name(QColor::HexArgb).toStdString());
        EXPECT_EQ((std::array{c.red8(), c.green8(), c.blue8(), c.alpha8()}),
                  (std::array{painted.red(), painted.green(), painted.blue(), painted.alpha()}));
        EXPECT_EQ(c.rgb(), painted.rgb());
    }
}

TEST(TerminalSink, EscapingWritesControlCharactersVisibly) {
    const std::vector<PresentedLine> text = {line(u"a\x1b[2Jb\tc\rd\x7f\x9b\u00e9\u0085", 0, false)};
    EXPECT_EQ(render(text, {.escapeControls = true}),
              " Demo\xe2\x9e\x9c" "a\\x1B[2Jb\tc\\x0Dd\\x7F\\x9B\xc3\xa9\\x85\n");
    EXPECT_EQ(render(text, {}), " Demo\xe2\x9e\x9c" "a\x1b[2Jb\tc\rd\x7f\xc2\x9b\xc3\xa9\xc2\x85\n");
}

// The time of Notice and other lines is black on clear: as 24-bit black it vanished on
// a dark terminal, so it takes the terminal's default colours. Black on gray stays.
TEST(TerminalSink, BlackOnClearIsTheTerminalsDefaultColours) {
    for (int32_t level : {0, 1}) {
        const std::string out = render({line(u"x", level)}, {.color = true});
        EXPECT_EQ(out.substr(0, 20), "\x1b[39;49m10:11:12\x1b[0m") << level;
    }
}

// An override reorders the rest of the line: "txt.exe" can show as "exe.txt". Other
// format characters (a paragraph separator, a right-to-left mark) are no controls.
TEST(TerminalSink, EscapingWritesBidiOverridesAndIsolatesVisibly) {
    const std::vector<PresentedLine> text = {
        line(u"a\u202Ab\u202Ec\u2066d\u2069e\u2029\u200F\u00A2", 0, false)};
    EXPECT_EQ(render(text, {.escapeControls = true}),
              " Demo\xe2\x9e\x9c" "a\\u202Ab\\u202Ec\\u2066d\\u2069e\xe2\x80\xa9\xe2\x80\x8f\xc2\xa2\n");
}

// Long runs of text are passed over eight bytes at a time: a control character is found
// wherever it falls in such a run, and a character that only looks like one is kept.
TEST(TerminalSink, EscapingFindsControlsAtEveryPlaceInALongText) {
    const struct {
        const char16_t* character;
        const char* escaped;
    } cases[] = {{u"\x01", "\\x01"}, {u"\x7f", "\\x7F"}, {u"\u0085", "\\x85"},
                 {u"\u202E", "\\u202E"}, {u"\u2069", "\\u2069"}, {u"\u00C2", "\xc3\x82"},
                 {u"\u2065", "\xe2\x81\xa5"}, {u"\t", "\t"}};
    for (const auto& c : cases) {
        for (int at = 0; at < 20; ++at) {
            const QString text = QString(at, u'a') + QString::fromUtf16(c.character) + QString(19 - at, u'b');
            const std::string expected = " Demo\xe2\x9e\x9c" + std::string(std::size_t(at), 'a') + c.escaped +
                                         std::string(std::size_t(19 - at), 'b') + '\n';
            EXPECT_EQ(render({line(reinterpret_cast<const char16_t*>(text.utf16()), 0, false)},
                             {.escapeControls = true}),
                      expected)
                << c.escaped << " at " << at;
        }
    }
}

}  // namespace
