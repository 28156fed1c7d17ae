#include "QAVStackDigest.h"
#include "QAVStackTrace.h"
#include "QAVUtils.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

QString line(int n, const char* image, quint64 address, const char* symbol, quint64 offset) {
    return qavstack::formatLine(n, image, address, symbol, offset);
}

// The line as the reduced stack holds it: the address gone, the blanks around it kept.
QString bare(const QString& l) {
    QString copy = l;
    return copy.remove(QRegularExpression("0x[0-9a-f]{16}"));
}

TEST(StackLineTest, LinesHaveThePlatformForm) {
    EXPECT_EQ(line(0, "CoreFoundation", 0x7fff461e0fcb, "__exceptionPreprocess", 171),
              "0   CoreFoundation                      0x00007fff461e0fcb __exceptionPreprocess + 171");
    EXPECT_EQ(line(12, "Pelko", 0x10e4697c5, "Pelko", 505797),
              "12  Pelko                               0x000000010e4697c5 Pelko + 505797");
}

TEST(StackDigestTest, AddressRemoval) {
    const QString big = line(3, "libc.so.6", 0x7f0011223344, "abort", 172);
    const QString small = line(3, "libc.so.6", 0x7f0011223344, "abort", 7);
    QString upper = big;
    upper.replace("0x00007f0011223344", "0x00007F0011223344");
    EXPECT_EQ(qavdigest::withoutAddress(big), bare(big));
    // The search leaves out the last character: a one-digit offset hides the match.
    EXPECT_EQ(qavdigest::withoutAddress(small), small);
    // Upper-case digits are not an address of the frame pattern.
    EXPECT_EQ(qavdigest::withoutAddress(upper), upper);
    EXPECT_EQ(qavdigest::withoutAddress("not a frame"), "not a frame");
}

TEST(StackDigestTest, ReducedStackWalk) {
    const QString lib0 = line(0, "libstdc++.so.6", 0x7f0000001000, "__cxa_throw", 73);
    const QString lib1 = line(1, "libQt6Core.so.6", 0x7f0000002000, "QObject::event", 210);
    const QString app1 = line(1, "Pelko", 0x55550000a000, "Pelko", 4242);
    const QString appMain = line(1, "Pelko", 0x55550000a000, "main + 1 main", 20);
    const QString last = line(2, "libc.so.6", 0x7f0000003000, "__libc_start_main", 133);
    const QString lastApp = line(2, "Pelko", 0x55550000b000, "Pelko", 99);
    struct Case {
        const char* name;
        QStringList lines;
        std::optional<QString> appName;
        QString reduced;
    } cases[] = {
        {"one line: nothing examined", {lib0}, "Pelko", ""},
        {"second of three is the application's", {lib0, app1, last}, "Pelko", bare(app1)},
        {"application line with main goes on", {lib0, appMain, last}, "Pelko",
         bare(lib0) + "\n" + bare(appMain) + "\n"},
        {"no application line", {lib0, lib1, last}, "Pelko", bare(lib0) + "\n" + bare(lib1) + "\n"},
        {"the last line never takes part", {lib0, lib1, lastApp}, "Pelko",
         bare(lib0) + "\n" + bare(lib1) + "\n"},
        {"empty application name is in no line", {lib0, app1, last}, "",
         bare(lib0) + "\n" + bare(app1) + "\n"},
        {"no application name skips every line", {lib0, app1, last}, std::nullopt, ""},
        {"case-sensitive name test", {lib0, app1, last}, "pelko",
         bare(lib0) + "\n" + bare(app1) + "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qavdigest::reducedStack(c.lines, c.appName), c.reduced) << c.name;
    EXPECT_EQ(qavdigest::stackDigest("1.0", "15", bare(app1)),
              QAVUtils::md5("1.015" + bare(app1)));
}

// Real stacks from macOS crash reports; the application's frame ends the walk.
TEST(StackDigestTest, RealStacks) {
    PELKO_REQUIRE_FIXTURES();
    QFile file(testsupport::fixturePath("stacks/monal_issue86_x86_64_application_specific_backtrace.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList frames;
    for (const QByteArray& l : file.readAll().split('\n'))
        if (QRegularExpression("^\\d+\\s").match(QString::fromUtf8(l)).hasMatch())
            frames << QString::fromUtf8(l);
    ASSERT_GT(frames.size(), 7);
    EXPECT_EQ(qavdigest::reducedStack(frames, QString("Monal")),
              QString(frames[6]).remove("0x000000010e4697c5"));
}

}  // namespace
