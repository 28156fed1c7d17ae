#include "IcuMessagePattern.h"
#include "MessagePattern.h"
#include "SyslogGenerator.h"

#include <gtest/gtest.h>

namespace {

// Runs both matchers over the searched range of `message` and reports any difference.
::testing::AssertionResult sameGroups(IcuMessagePattern& icu, const QByteArray& message) {
    QByteArray range = message;
    if (range.endsWith('\n')) range.chop(1);
    const auto ours = MessagePattern::search(std::string_view(range.constData(), range.size()));
    const auto reference = icu.search(QString::fromUtf8(range));
    if (ours.has_value() != reference.has_value())
        return ::testing::AssertionFailure() << "match differs (ours " << ours.has_value()
                                             << ") on: " << message.toStdString();
    if (!ours) return ::testing::AssertionSuccess();
    for (int g = 0; g < 5; ++g) {
        const auto& group = ours->groups[g];
        const QString mine = QString::fromUtf8(range.constData() + group.start, group.length);
        if (mine != (*reference)[g])
            return ::testing::AssertionFailure()
                   << "group " << g + 1 << " differs: ours \"" << mine.toStdString() << "\", ICU \""
                   << (*reference)[g].toStdString() << "\" on: " << message.toStdString();
    }
    return ::testing::AssertionSuccess();
}

TEST(PatternDifferential, EdgeCasesAgreeWithIcu) {
    IcuMessagePattern icu;
    const char* const cases[] = {
        "Jan 12 10:11:12 iPhone SpringBoard[56] <Notice>: hello\n",
        "Jan 12 10:11:12 iPhone SpringBoard[56] <Notice>: hello",
        "Jan  1 10:11:12 iPhone a[1] <Notice>: x",
        "Jan 1 10:11:12 iPhone a[1] <Notice>: x",
        "Jan   1 10:11:12 iPhone a[1] <Notice>: x",
        "Jan 123 10:11:12 iPhone a[1] <Notice>: x",
        "J^_ 12 10:11:12 iPhone a[1] <Notice>: x",
        "prefix Jan 12 10:11:12 iPhone a[1] <Notice>: x",
        "Jan 12 10:11:12 Bob's iPhone SpringBoard[9] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[123456789] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[12345678] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[0] <Notice>: x",
        "Jan 12 10:1::12 iPhone a[1] <Notice>: x",
        "Jan 12 10:1/:12 iPhone a[1] <Notice>: x",
        "Jan 12 10:11:1\xd9\xa0 iPhone a[1] <Notice>: x",
        "Jan 12 10\xba" "11:12 iPhone a[1] <Notice>: x",
        "Jan 12 09:59:59 iPhone a[1] <Notice>: x",
        "Jan 1: 10:11:12 iPhone a[1] <Notice>: x",
        "Jan  12 10:11:12 iPhone a[1] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1/] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1]: x",
        "Jan 12 10:11:12 iPhone a[1] <Error>: ",
        "Jan 12 10:11:12 iPhone a[1] <>: x",
        "Jan 12 10:11:12 iPhone [1] <Notice>: x",
        "Jan 12 10:11:12  iPhone a[1] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1] <Notice>: one\n two\r\n three",
        "Jan 12 10:11:12 iPhone a[1] <No\ntice>: x",
        "Jan 12 10:11:12 i\nPhone a[1] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1] <A>B>: x",
        "Jan 12 10:11:12 iPhone a[1] <Notice>: x\n\n",
        "Jan 12 10:11:12 iPhone a[1] <Notice>: x\r",
        "Jan 12 10:11:12 iPhone a[1] <Notice>:  ",
        "Jan 12 10:11:12 x Jan 12 10:11:12 iPhone a[1] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1] <Error x Jan 12 10:11:12 i b[2] <Notice>: y",
        "Jan 12 10:11:12 iPhone a[1 [2] <Notice>: x",
        "Jan 12 10:11:12 iPhone a[1] <Notice>: \xe4\xbd\xa0\xf0\x9f\x98\x80",
        "Jan 12 10:11:12 Zo\xc3\xab a\xe2\x80\xa8[1] <N\xc3\xb6>: x",
        "",
        "Jan 12 10:11:12",
    };
    for (const char* c : cases) EXPECT_TRUE(sameGroups(icu, c));
}

// The matcher reads the delimiters of a message's first bytes from bit masks and the
// rest by search: every delimiter on either side of that edge, and messages around it.
TEST(PatternDifferential, HeadersAcrossTheFirst64BytesAgreeWithIcu) {
    IcuMessagePattern icu;
    const char* const tails[] = {"[123] <Notice>: x", "[12345678] <Error>: text", "[123456789] <E>: x",
                                 "[1] <Warning> x", "[1]<Notice>: x", "[7] <Notice>:", "[12345678",
                                 "[1] <Notice>: x [2] <Error>: y"};
    for (const char* day : {"Jan 12 ", "Jan  1 ", "Jan 1 "}) {
        for (std::size_t process = 1; process < 70; ++process) {
            for (const char* tail : tails) {
                QByteArray m = QByteArray(day) + "10:11:12 iPhone " + QByteArray(qsizetype(process), 'p') + tail;
                EXPECT_TRUE(sameGroups(icu, m));
                EXPECT_TRUE(sameGroups(icu, m + QByteArray(80, 't')));
                m.replace(qsizetype(process % 20), 1, " ");  // a second space, or a broken stamp
                EXPECT_TRUE(sameGroups(icu, m));
            }
        }
    }
}

TEST(PatternDifferential, GeneratedAndMutatedLinesAgreeWithIcu) {
    IcuMessagePattern icu;
    SyslogGenerator generator(42);
    for (int i = 0; i < 20000; ++i) {
        const QByteArray message = generator.message();
        ASSERT_TRUE(sameGroups(icu, message));
        ASSERT_TRUE(sameGroups(icu, generator.mutate(message)));
        ASSERT_TRUE(sameGroups(icu, generator.mutate(generator.mutate(message))));
    }
}

}  // namespace
