// The UTF-8 matcher of an expression against QRegularExpression on the same text: every
// expression of the table on every text, with and without case.
#include "TextMatch.h"

#include <gtest/gtest.h>

namespace {

const char16_t* const kExpressions[] = {
    u"[0-9]+ ms", u"\\d+", u"^Dec", u"lost$", u"^$", u"", u"x*", u"\\bnet\\b", u"\\Bwork",
    u"n.t", u"^.{3}$", u"^.{4}$", u"caf\u00e9", u"CAF\u00c9", u"\u00e9.", u"\\w+\u00e9", u"[\u00e0-\u00ff]",
    u"[^a-z ]", u"\\W", u"\\s\\S", u"kelvin", u"\u212a", u"stra(?=\u00dfe)", u"(?<!x)ms", u"(?<=\u00e9)t",
    u"(?i)LOST", u"\\p{Han}+", u"\\p{Lu}", u"\\x{1F600}", u"^.\\x{1F600}", u"\u4f60\u597d",
    u"(a|b)+c", u"(?:ab){2,}", u"(?<c>\\w)\\k<c>", u"\\X\u0301", u"\\R", u"ms|\u00e9", u"[[:alpha:]]+\\d",
    u"connection \\w+ lost", u"\\N{U+00E9}", u"(*UCP)\\w\u00e9", u"\\x{ff}",
    u"[[:digit:]]+ ms", u"[^]x]abc", u"[\\]a]+ lost", u"[\\Qab]c\\E]def", u"[[:x](abc:]def)?ghi",
    u"^[a-z]+ [0-9]* ms later$",
};

const char16_t* const kTexts[] = {
    u"", u"request done in 12 ms", u"Dec  4 01:08:53 network lost", u"networking work", u"net",
    u"caf\u00e9 au lait", u"CAF\u00c9", u"caf\u00c9t", u"\u00e9t\u00e9", u"Stra\u00dfe strasse", u"\u212aelvin",
    u"KELVIN", u"\u4f60\u597d\u4e16\u754c", u"\U0001F600 smile", u"a\U0001F600", u"abc", u"aabbc",
    u"abab", u"e\u0301", u"line\r\nbreak", u"\u00ff", u"x ms", u"connection 7 lost", u"A3",
    u"]abc", u"a]] lost", u"xghi", u"cdef", u"]def", u"soon 9 ms later", u"soon  ms later",
};

}  // namespace

TEST(TextMatchRegex, MatchesUtf8AsQRegularExpressionMatchesUtf16) {
    for (const char16_t* expression : kExpressions) {
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            const TextMatch m = TextMatch::parse(QString::fromUtf16(expression), cs, true);
            ASSERT_TRUE(m.isValid()) << m.error().toStdString();
            for (const char16_t* t : kTexts) {
                const QString text = QString::fromUtf16(t);
                const std::string utf8 = text.toStdString();
                const std::optional<bool> found = m.foundInUtf8(utf8), named = m.matchesNameUtf8(utf8);
                const auto where = [&] {
                    return QStringLiteral("/%1/%2 on \"%3\"")
                        .arg(m.spec(), cs == Qt::CaseInsensitive ? u"i" : u"", text)
                        .toStdString();
                };
                ASSERT_TRUE(found.has_value()) << where();
                EXPECT_EQ(*found, m.foundIn(text)) << where();
                EXPECT_EQ(named, m.matchesName(text)) << where();
            }
        }
    }
}

// Bad expressions keep QRegularExpression's message; one the UTF-8 matcher cannot take
// the same way ("\C", a single code unit) is matched on UTF-16.
TEST(TextMatchRegex, BadExpressionsAndSingleCodeUnits) {
    const struct {
        const char16_t* spec;
        const char* error;
    } bad[] = {
        {u"re:(", "bad regular expression \"(\": missing closing parenthesis at offset 1"},
        {u"re:caf\u00e9[", "bad regular expression \"caf\u00e9[\": missing terminating ] for character class at offset 5"},
        {u"re:a{2,1}", "bad regular expression \"a{2,1}\": numbers out of order in {} quantifier at offset 5"},
        {u"re:(?<=a+)b", "bad regular expression \"(?<=a+)b\": lookbehind assertion is not fixed length at offset 0"},
        {u"re:\\", "bad regular expression \"\\\": \\ at end of pattern at offset 1"},
    };
    for (const auto& b : bad) {
        const TextMatch m = TextMatch::parse(QString::fromUtf16(b.spec), Qt::CaseSensitive);
        EXPECT_EQ(m.error().toStdString(), b.error);
        EXPECT_EQ(m.foundInUtf8("(a{2,1}\\"), false);
    }
    const TextMatch unit = TextMatch::parse(u"re:^\\C$"_qs, Qt::CaseSensitive);
    ASSERT_TRUE(unit.isValid());
    EXPECT_EQ(unit.foundInUtf8("\xC3\xA9"), std::nullopt);
    EXPECT_TRUE(unit.foundIn(u"\u00e9"));
}
