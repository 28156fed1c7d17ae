#include "ConsoleLists.h"
#include "LogFilter.h"
#include "LogFilterOptions.h"
#include "LogFilterQuery.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>

namespace {

struct Record {
    const char* udid;
    const char* process;
    int32_t level;
    const char* text;
};

// Two devices, named "iPhone A" and "iPhone B". Lines 1 and 6 are of blocked processes;
// line 7 is a relay record, which the filter judges like any other.
const Record kLog[] = {
    {"udid-a", "MyApp", 0, "launch ok"},              // 0
    {"udid-a", "SpringBoard", 1, "home pressed"},     // 1
    {"udid-a", "MyApp", 2, "disk low"},               // 2
    {"udid-b", "Network", 3, "TLS Error 9"},          // 3
    {"udid-b", "MyApp (UIKit)", 1, "frame dropped"},  // 4
    {"udid-a", "MyApp", 3, "crash soon"},             // 5
    {"udid-b", "lockdownd", 3, "pair failed"},        // 6
    {"udid-b", "syslog_relay", 0, "a note"},          // 7
    {"udid-b", "Network", 1, "disk done"},            // 8
};

StreamDevice deviceOf(const Record& r) {
    const QString udid = QString::fromLatin1(r.udid);
    return {udid, udid == u"udid-a" ? QStringLiteral("iPhone A") : QStringLiteral("iPhone B"), {}, {}};
}

LogInfo infoOf(const Record& r) {
    return LogInfo(u"Dec 24 10:00:00", deviceOf(r).name, QString::fromUtf8(r.process), r.level,
                   QString::fromUtf8(r.text));
}

// The indices of the lines `filter` shows, as "0,2,5", and the hidden count. Each record
// is also judged apart from its turn, as a replay's parsing threads judge it, and the
// pass must take the same decision from those answers.
std::pair<std::string, qsizetype> shown(const LogFilter& filter) {
    LogFilterPass pass(filter), judgedPass(filter);
    std::string out;
    for (std::size_t i = 0; i < std::size(kLog); ++i) {
        const bool accepted = pass.accept(infoOf(kLog[i]), deviceOf(kLog[i]));
        EXPECT_EQ(judgedPass.accept(filter.judge(infoOf(kLog[i]), deviceOf(kLog[i])), deviceOf(kLog[i])),
                  accepted) << "record " << i;
        if (!accepted) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(i);
    }
    EXPECT_EQ(judgedPass.hidden(), pass.hidden());
    return {out, pass.hidden()};
}

LogFilter blockListFilter() {
    LogFilter f;
    f.setBlockedProcesses(ConsoleLists::blockedProcesses());
    return f;
}

// The filter of a --stdout command line; the error text when it does not parse.
std::pair<LogFilter, QString> fromFlags(const QStringList& flags) {
    QCommandLineParser parser;
    parser.addOptions(LogFilterOptions::options());
    LogFilter f = blockListFilter();
    if (!parser.parse(QStringList{QStringLiteral("pelko")} + flags)) return {f, parser.errorText()};
    const QString error = LogFilterOptions::read(parser, f);
    return {f, error};
}

std::pair<LogFilter, QString> fromQuery(const QString& query) {
    LogFilter f = blockListFilter();
    const QString error = LogFilterQuery::parse(query, f);
    return {f, error};
}

struct Case {
    QStringList flags;
    const char* shown;
};

// Each field, their combinations and the triggers, as the terminal's flags give them.
TEST(LogFilterFlags, ShowTheLinesEachFlagAsks) {
    const Case cases[] = {
        {{}, "0,2,3,4,5,7,8"},  // the block list alone, as with no filter at all
        {{"--no-quiet"}, "0,1,2,3,4,5,6,7,8"},
        {{"-q", "--no-quiet", "-q"}, "0,2,3,4,5,7,8"},  // the last one wins
        {{"-p", "MyApp"}, "0,2,5"},                   // whole names: not "MyApp (UIKit)"
        {{"-p", "MyApp|Network"}, "0,2,3,5,8"},
        {{"-p", "MyApp", "-p", "Network"}, "0,2,3,5,8"},
        {{"-p", "myapp"}, ""},
        {{"-i", "-p", "myapp"}, "0,2,5"},
        {{"-p", "re:^MyApp"}, "0,2,4,5"},
        {{"-p", "re:App|Net"}, "0,2,3,4,5,8"},  // "|" stays inside an expression
        {{"-e", "MyApp"}, "3,4,7,8"},
        {{"-p", "SpringBoard"}, ""},  // blocked stays blocked
        {{"-p", "SpringBoard", "--no-quiet"}, "1"},
        {{"--level", "warning"}, "2,3,5"},
        {{"--level", "ERROR"}, "3,5"},
        {{"--level", "1"}, "2,3,4,5,8"},
        {{"-m", "disk"}, "2,8"},
        {{"-m", "Error"}, "3"},
        {{"-m", "error"}, ""},
        {{"-i", "-m", "error"}, "3"},
        {{"-m", "UIKit"}, "4"},  // the process name is searched too
        {{"-m", "ok", "-m", "soon"}, "0,5"},  // any of them
        {{"-m", "re:^(disk|crash) "}, "2,5,8"},
        {{"-M", "disk"}, "0,3,4,5,7"},
        {{"-M", "disk", "-M", "re:\\d$"}, "0,4,5,7"},
        {{"-u", "udid-b"}, "3,4,7,8"},
        {{"-u", "iPhone A"}, "0,2,5"},
        {{"-u", "udid-a", "-u", "udid-b"}, "0,2,3,4,5,7,8"},
        {{"-u", "udid-c"}, ""},
        {{"-p", "MyApp", "--level", "error"}, "5"},
        {{"-u", "udid-b", "-m", "disk"}, "8"},
        {{"-e", "Network", "-M", "ok", "--level", "notice"}, "2,4,5"},
        // Triggers, per device: the trigger line shows, the untrigger line does not.
        {{"-t", "disk low"}, "2,5"},
        {{"-t", "disk"}, "2,5,8"},
        {{"-T", "disk"}, "0,3,4,7"},
        {{"-t", "launch", "-T", "disk"}, "0"},
        {{"-t", "crash", "-p", "Network"}, ""},  // other filters still apply after the start
        {{"-t", "home", "--level", "warning"}, "2,5"},  // a blocked line can trigger
        {{"-t", "re:TLS.*9", "-T", "frame"}, "3"},
    };
    for (const Case& c : cases) {
        const auto [filter, error] = fromFlags(c.flags);
        ASSERT_TRUE(error.isEmpty()) << c.flags.join(u' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(shown(filter).first, c.shown) << c.flags.join(u' ').toStdString();
    }
}

TEST(LogFilterFlags, BadValuesAreOneLineThatSaysWhy) {
    const struct {
        QStringList flags;
        const char* says;
    } cases[] = {
        {{"-m", "re:("}, "bad regular expression \"(\""},
        {{"-p", "re:[a-"}, "bad regular expression \"[a-\""},
        {{"-t", "re:*x"}, "bad regular expression"},
        {{"--level", "loud"}, "--level takes notice, warning or error, not \"loud\""},
        {{"-m"}, "Missing value after '-m'."},
    };
    for (const auto& c : cases) {
        const QString error = fromFlags(c.flags).second;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n')) << error.toStdString();
    }
}

TEST(LogFilterFlags, HiddenCountsTheRefusedRecords) {
    EXPECT_EQ(shown(fromFlags({}).first).second, 2);
    EXPECT_EQ(shown(fromFlags({"--no-quiet"}).first).second, 0);
    EXPECT_EQ(shown(fromFlags({"-p", "MyApp"}).first).second, 6);
}

struct QueryCase {
    const char* query;
    const char* shown;
};

// The window's search tokens: case-insensitive, every word must occur.
TEST(LogFilterQuery, TokensShowTheLinesTheyName) {
    const QueryCase cases[] = {
        {"", "0,2,3,4,5,7,8"},
        {"process:myapp", "0,2,5"},
        {"process:\"MyApp (UIKit)\"", "4"},
        {"-process:MyApp -process:network", "4,7"},
        {"process:re:^my", "0,2,4,5"},
        {"level:warning", "2,3,5"},
        {"Level:Error", "3,5"},
        {"device:\"iphone b\"", "3,4,7,8"},
        {"device:udid-A", "0,2,5"},
        {"disk", "2,8"},
        {"DISK low", "2"},  // both words
        {"\"disk low\"", "2"},
        {"-disk", "0,3,4,5,7"},
        {"message:tls -message:9", ""},
        {"re:tls\\s+error", "3"},
        {"process:myapp level:error", "5"},
        {"trigger:disk untrigger:crash", "2,8"},
        {"https://x", ""},  // an unknown key is just text
        {"-", ""},          // a lone dash is text too
    };
    for (const QueryCase& c : cases) {
        const auto [filter, error] = fromQuery(QString::fromUtf8(c.query));
        ASSERT_TRUE(error.isEmpty()) << c.query << ": " << error.toStdString();
        EXPECT_EQ(shown(filter).first, c.shown) << c.query;
    }
}

TEST(LogFilterQuery, BadTokensSayWhy) {
    EXPECT_EQ(fromQuery(u"level:loud"_qs).second, u"unknown level \"loud\": notice, warning or error");
    EXPECT_TRUE(fromQuery(u"process:re:(x"_qs).second.startsWith(u"bad regular expression \"(x\""));
    EXPECT_TRUE(fromQuery(u"ok re:["_qs).second.startsWith(u"bad regular expression \"[\""));
}

TEST(LogFilterQuery, WordsSplitAtSpacesOutsideQuotes) {
    EXPECT_EQ(LogFilterQuery::words(u"  a \"b c\"  process:\"My App\" \"\" d"_qs),
              (QStringList{"a", "b c", "process:My App", "", "d"}));
}

// The byte comparisons on UTF-8 must give what the UTF-16 ones give; where they cannot
// tell (the two characters that fold into ASCII), they leave it to UTF-16.
TEST(TextMatch, Utf8AgreesWithUtf16) {
    const struct {
        const char16_t* needle;
        const char16_t* text;
        Qt::CaseSensitivity cs;
    } cases[] = {
        {u"error", u"TLS ERROR 9", Qt::CaseInsensitive}, {u"error", u"TLS ERROR 9", Qt::CaseSensitive},
        {u"k", u"\u212A", Qt::CaseInsensitive},        {u"s", u"\u017F", Qt::CaseInsensitive},
        {u"café", u"CAFÉ au lait", Qt::CaseInsensitive}, {u"AbC", u"xaBcx", Qt::CaseInsensitive},
        {u"a", u"", Qt::CaseInsensitive},               {u"", u"x", Qt::CaseInsensitive},
        {u"kernel", u"\u212Aernel", Qt::CaseInsensitive}, {u"myapp", u"MyApp", Qt::CaseInsensitive},
        {u"ü", u"Ü", Qt::CaseInsensitive},
        // Dotted and dotless i fold to nothing in ASCII; the signs meet only a k or an s.
        {u"i", u"\u0130", Qt::CaseInsensitive},        {u"I", u"\u0131", Qt::CaseInsensitive},
        {u"link", u"L\u0130NK l\u0131nk", Qt::CaseInsensitive}, {u"error", u"\u212A ERROR", Qt::CaseInsensitive},
        {u"sync", u"\u017Fync", Qt::CaseInsensitive},   {u"kitkat", u"kIT\u212Aat", Qt::CaseInsensitive},
        {u"дело", u"ДЕЛО", Qt::CaseInsensitive},         {u"net", u"Сеть NET сеть", Qt::CaseInsensitive},
        {u"ab", u"日本 AB 語", Qt::CaseInsensitive},
        // Long texts are sifted sixteen bytes at a time: a match in a block, across
        // blocks, at the very end, and a near miss.
        {u"lost", u"Connection to the server was LoSt after 3 retries", Qt::CaseInsensitive},
        {u"TLS error 9", u"session 0123456789abcdef: tls ERROR 9", Qt::CaseInsensitive},
        {u"retries.", u"Connection to the server was lost after 3 retries", Qt::CaseInsensitive},
        {u"r3", u"rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr3", Qt::CaseInsensitive},
        // An expression's plain texts are looked for first; a quantifier takes its letter
        // out, "|" all of them, and a group or class ends them.
        {u"re:connection \\w+ lost", u"connection 7 lost", Qt::CaseSensitive},
        {u"re:connection \\w+ lost", u"a connection was lost", Qt::CaseSensitive},
        {u"re:abcd{0}e", u"abce", Qt::CaseSensitive},   {u"re:abcd?e", u"abce", Qt::CaseSensitive},
        {u"re:abcd+", u"xabcddd", Qt::CaseSensitive},   {u"re:abc|xyz", u"xyz", Qt::CaseSensitive},
        {u"re:Kelvin", u"\u212Aelvin", Qt::CaseInsensitive}, {u"re:kelvin", u"Kelvin", Qt::CaseSensitive},
        {u"re:(", u"(", Qt::CaseSensitive},
        {u"re:^conn\\w* lost+ for good$", u"conn lossst for good", Qt::CaseSensitive},
        {u"re:conn.*lost for good", u"conn was lost for good", Qt::CaseSensitive},
        {u"re:conn.*lost for good", u"conn was lost forever", Qt::CaseSensitive},
        {u"re:abc(de)? xyz", u"abc xyz", Qt::CaseSensitive},
        {u"re:abc[0-9]+def", u"abc42def", Qt::CaseSensitive},
        {u"re:abc\\d+?def", u"abc42def", Qt::CaseSensitive},
    };
    for (const auto& c : cases) {
        const TextMatch m = TextMatch::parse(QString::fromUtf16(c.needle), c.cs);
        const QString text = QString::fromUtf16(c.text);
        const std::string utf8 = text.toStdString();
        const std::optional<bool> found = m.foundInUtf8(utf8), named = m.matchesNameUtf8(utf8);
        EXPECT_EQ(found.value_or(m.foundIn(text)), m.foundIn(text)) << utf8;
        EXPECT_EQ(named.value_or(m.matchesName(text)), m.matchesName(text)) << utf8;
    }
    // Bytes answer where they can: a sign the needle has no letter for, an expression's
    // absent leading text, a bad expression.
    EXPECT_EQ(TextMatch::parse(u"error"_qs, Qt::CaseInsensitive).foundInUtf8("\xE2\x84\xAA ERROR"), true);
    EXPECT_EQ(TextMatch::parse(u"re:connection \\d"_qs, Qt::CaseSensitive).foundInUtf8("lost"), false);
    EXPECT_EQ(TextMatch::parse(u"re:connection \\w+ lost"_qs, Qt::CaseSensitive).foundInUtf8("connection up"), false);
    EXPECT_EQ(TextMatch::parse(u"re:connection \\d"_qs, Qt::CaseSensitive).matchesNameUtf8("lost"), false);
    EXPECT_EQ(TextMatch::parse(u"re:(x"_qs, Qt::CaseSensitive).foundInUtf8("(x"), false);
    // The folding characters are seen through UTF-16.
    EXPECT_TRUE(TextMatch::parse(u"KERNEL"_qs, Qt::CaseInsensitive).matchesName(u"\u212Aernel"));
    EXPECT_EQ(TextMatch::parse(u"kernel"_qs, Qt::CaseInsensitive).matchesNameUtf8("\xE2\x84\xAA" "ernel"),
              std::nullopt);
}

TEST(LogFilter, OnlyTheBlockListIsOpen) {
    EXPECT_TRUE(fromFlags({}).first.isOpen());
    EXPECT_TRUE(fromFlags({"--no-quiet"}).first.isOpen());
    for (const QStringList& flags : {QStringList{"-m", "x"}, {"-t", "x"}, {"--level", "notice"}, {"-u", "x"}})
        EXPECT_FALSE(fromFlags(flags).first.isOpen()) << flags.join(u' ').toStdString();
}

}  // namespace
