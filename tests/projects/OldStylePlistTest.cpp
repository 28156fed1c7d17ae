#include "BoolValue.h"
#include "OldStylePlist.h"
#include "PlistFile.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

QVariant parsed(const QByteArray& text) {
    const OldStylePlistResult result = parseOldStylePlist(text);
    EXPECT_TRUE(result.value.has_value()) << text.constData() << ": line " << result.error.line
                                          << ": " << result.error.message.toStdString();
    return result.value.value_or(QVariant());
}

QString parsedString(const QByteArray& text) {
    return parsed(text).toString();
}

TEST(OldStylePlist, ReadsTheShapesOfAProjectFile) {
    const QByteArray text = R"(// !$*UTF8*$!
{
	archiveVersion = 1;
	classes = {
	};
	objects = {
/* Begin PBXBuildFile section */
		1D3A /* App.swift in Sources */ = {isa = PBXBuildFile; fileRef = 1D3B /* App.swift */; };
		"quoted key" = ( a, "b c", );
		empty = ();
		data = <0fA1 ff
		  00>;
	};
	rootObject = 83CBB9F71A601CBA00E9B192 /* Project object */;
})";
    const QVariantMap top = parsed(text).toMap();
    EXPECT_EQ(top.value("archiveVersion"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(top.value("classes"), QVariant(QVariantMap()));
    EXPECT_EQ(top.value("rootObject"), QVariant(QStringLiteral("83CBB9F71A601CBA00E9B192")));
    const QVariantMap objects = top.value("objects").toMap();
    EXPECT_EQ(objects.value("1D3A").toMap().value("fileRef"), QVariant(QStringLiteral("1D3B")));
    EXPECT_EQ(objects.value("quoted key"), QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b c")}));
    EXPECT_EQ(objects.value("empty"), QVariant(QVariantList()));
    EXPECT_EQ(objects.value("data"), QVariant(QByteArray("\x0f\xa1\xff\x00", 4)));
}

TEST(OldStylePlist, DecodesQuotedStrings) {
    const struct {
        QByteArray text;
        QString expected;
    } cases[] = {
        {R"("a\nb\tc")", QStringLiteral("a\nb\tc")},
        {R"("say \"hi\" \\ done")", QStringLiteral("say \"hi\" \\ done")},
        {R"("\U00e9\U20AC")", QStringLiteral("é€")},
        {R"("\UD83D\UDE00")", QStringLiteral("😀")},
        {R"("\101\060\7")", QStringLiteral("A0\a")},
        {R"("\q\'")", QStringLiteral("q'")},
        {R"('single "quoted"')", QStringLiteral("single \"quoted\"")},
        {"\"Home Assistant \xCE\x94.app \xC2\xA9\"", QStringLiteral("Home Assistant Δ.app ©")},
        {"\"multi\nline\"", QStringLiteral("multi\nline")},
        {"\"/* not a comment */ // nor this\"", QStringLiteral("/* not a comment */ // nor this")},
        {"\xEF\xBB\xBF\"after a byte-order mark\"", QStringLiteral("after a byte-order mark")},
        {"com.apple.product-type.application", QStringLiteral("com.apple.product-type.application")},
        {"$PATH:/usr/bin_x-1.2", QStringLiteral("$PATH:/usr/bin_x-1.2")},
    };
    for (const auto& c : cases) EXPECT_EQ(parsedString(c.text), c.expected) << c.text.constData();
    // The same text saved as UTF-16 behind a byte-order mark.
    const QString utf16 = QStringLiteral("\uFEFF{ name = \"Δ\"; }");
    const QByteArray bytes(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    EXPECT_EQ(parsed(bytes).toMap().value("name"), QVariant(QStringLiteral("Δ")));
}

TEST(OldStylePlist, RejectsWhatIsNotAPropertyList) {
    const QByteArray deep = QByteArray(5000, '(') + QByteArray(5000, ')');
    const struct {
        QByteArray text;
        int line;
    } cases[] = {
        {"", 1},
        {"   // only a comment\n", 2},
        {"{ a = b }", 1},                  // missing ';'
        {"{ a b; }", 1},
        {"{ a = b;", 1},
        {"( a b )", 1},
        {"( a, ", 1},
        {"\"unterminated", 1},
        {"{\n a = \"x\n y", 2},            // the error names the line the string starts on
        {"<0f1>", 1},                      // odd number of digits
        {"<0g>", 1},
        {"<00", 1},
        {"{ a = b; } trailing", 1},
        {"{ /* open comment ", 1},
        {"{ a = b; } /* open comment after the value", 1},
        {"{ = b; }", 1},
        {"{ (a) = b; }", 1},
        {"\n\n;", 3},
        {"\"ok\xFF\"", 0},                 // not UTF-8
        {deep, 1},                          // nesting past the limit
        {"<?xml version=\"1.0\"?>", 1},
    };
    for (const auto& c : cases) {
        const OldStylePlistResult result = parseOldStylePlist(c.text);
        EXPECT_FALSE(result.value.has_value()) << c.text.left(40).constData();
        EXPECT_FALSE(result.error.message.isEmpty()) << c.text.left(40).constData();
        EXPECT_EQ(result.error.line, c.line) << c.text.left(40).constData();
    }
}

TEST(OldStylePlist, AcceptsNestingWellInsideTheLimit) {
    const QByteArray nested = QByteArray(200, '(') + "x" + QByteArray(200, ')');
    EXPECT_TRUE(parseOldStylePlist(nested).value.has_value());
}

TEST(PropertyListFile, ReadsXmlBinaryAndOldStyleAlike) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Bin</string>
<key>LSRequiresIPhoneOS</key><true/>
</dict></plist>)";
    // {CFBundleName = Bin; LSRequiresIPhoneOS = true} as a binary property list.
    const QByteArray binary(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x5c\x43\x46\x42\x75\x6e\x64\x6c"
        "\x65\x4e\x61\x6d\x65\x5f\x10\x12\x4c\x53\x52\x65\x71\x75\x69\x72\x65\x73\x49\x50\x68"
        "\x6f\x6e\x65\x4f\x53\x53\x42\x69\x6e\x09\x08\x0d\x1a\x2f\x33\x00\x00\x00\x00\x00\x00"
        "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x34",
        89);
    const QByteArray oldStyle = "{ CFBundleName = Bin; LSRequiresIPhoneOS = YES; }";
    for (const QByteArray& bytes : {xml, binary, oldStyle}) {
        const OldStylePlistResult result = parsePropertyList(bytes);
        ASSERT_TRUE(result.value.has_value()) << bytes.left(20).toStdString();
        const QVariantMap map = result.value->toMap();
        EXPECT_EQ(map.value("CFBundleName"), QVariant(QStringLiteral("Bin")));
        EXPECT_TRUE(boolValue(map.value("LSRequiresIPhoneOS")));
    }
    EXPECT_FALSE(parsePropertyList("<?xml version=\"1.0\"?><plist><dict><key>a</key>").value);
    // Eighteen entries (a long count), a UTF-16 key, nested lists, data and reals.
    const QByteArray big = QByteArray::fromHex(
        "62706c6973743030df10120102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021"
        "2223245f10124c5352657175697265734950686f6e654f53536b3030536b3031536b3032536b3033536b3034"
        "536b3035536b3036536b3037536b3038536b3039536b3130536b3131536b3132536b3133536b3134536b3135"
        "610394091000100110021003100410051006100710081009100a100b100c100d100e100fd1252655696e6e65"
        "72a52728292a1351786100fc420001233ff8000000000000082f44484c5054585c6064686c7074787c808487"
        "888a8c8e90929496989a9c9ea0a2a4a6a8abb1b7b9bcbf0000000000000101000000000000002b0000000000"
        "00000000000000000000c8");
    const OldStylePlistResult bigResult = parsePropertyList(big);
    ASSERT_TRUE(bigResult.value.has_value());
    EXPECT_EQ(bigResult.value->toMap().size(), 18);
    EXPECT_EQ(bigResult.value->toMap().value("Δ").toMap().value("inner").toList().size(), 5);
    // {a = {"k\0" = 1}}: libplist asserts when asked for a key holding a NUL byte.
    const QByteArray nulKey = QByteArray::fromHex(
        "62706c6973743030d101025161d10304526b001001080b0d101300000000000001010000000000000005000000"
        "00000000000000000000000015");
    EXPECT_FALSE(parsePropertyList(nulKey).value.has_value());
    // A NUL byte inside an XML string once tripped an assertion in libplist's string getter.
    const QByteArray withNul("<?xml version=\"1.0\"?><plist><dict><key>k</key><string>a\0b</string></dict></plist>", 81);
    const OldStylePlistResult nul = parsePropertyList(withNul);
    ASSERT_TRUE(nul.value.has_value());
    EXPECT_TRUE(nul.value->toMap().value("k").toString().startsWith(u'a'));
    EXPECT_FALSE(parsePropertyList(binary.left(40)).value);
}

// `depth` arrays, each holding the next `refs` times (the last one empty), as a binary
// property list with 2-byte offsets and references.
QByteArray chainedBinaryArrays(int depth, int refs = 1) {
    QByteArray out("bplist00");
    const auto put16 = [&](int v) { out.append(char(v >> 8)).append(char(v & 0xFF)); };
    QList<int> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets << int(out.size());
        const bool last = i + 1 == depth;
        out.append(char(0xA0 | (last ? 0 : refs)));
        for (int r = 0; !last && r < refs; ++r) put16(i + 1);
    }
    const int table = int(out.size());
    for (int offset : offsets) put16(offset);
    out.append(QByteArray(6, '\0')).append('\x02').append('\x02');
    const auto put64 = [&](quint64 v) { for (int s = 56; s >= 0; s -= 8) out.append(char((v >> s) & 0xFF)); };
    put64(quint64(depth));
    put64(0);
    put64(quint64(table));
    return out;
}

TEST(PropertyListFile, RefusesWhatWouldRunLibplistOutOfStackOrMemory) {
    // Each of these once crashed the reader or made it eat gigabytes.
    const int deep = 20000;
    const QByteArray xml = "<?xml version=\"1.0\"?><plist>" + QByteArray("<array>").repeated(deep) +
                           QByteArray("</array>").repeated(deep) + "</plist>";
    const QByteArray cycle = QByteArray::fromHex(  // an array holding itself
        "62706c6973743030a1000800000000000001010000000000000001000000000000000000000000000000000a");
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"deep XML", xml},
        {"deep binary", chainedBinaryArrays(deep)},
        {"142 bytes that unfold into 2^26 nodes", chainedBinaryArrays(26, 2)},
        {"a cycle", cycle},
        {"a truncated object table", chainedBinaryArrays(10).chopped(40)},
    };
    for (const auto& c : refused) EXPECT_FALSE(parsePropertyList(c.bytes).value.has_value()) << c.what;
    // Shallow ones of the same making are read, shared objects and all.
    EXPECT_TRUE(parsePropertyList(chainedBinaryArrays(100)).value.has_value());
    EXPECT_TRUE(parsePropertyList(chainedBinaryArrays(8, 2)).value.has_value());
    const QByteArray selfClosing = "<?xml version=\"1.0\"?><plist><array>" + QByteArray("<dict/>").repeated(2000) +
                                   "</array></plist>";
    EXPECT_TRUE(parsePropertyList(selfClosing).value.has_value());
}

TEST(BoolValue, FollowsThePlatformConversion) {
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(qint64(2)), true},
        {QVariant(qint64(0)), false},
        {QVariant(0.5), true},
        {QVariant(0.0), false},
        {QStringLiteral("YES"), true},
        {QStringLiteral("yes"), true},
        {QStringLiteral("true"), true},
        {QStringLiteral("T"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("9lives"), true},
        {QStringLiteral("  +007"), true},
        {QStringLiteral("NO"), false},
        {QStringLiteral("false"), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("000"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("x"), false},
        {QVariant(QByteArray("1")), false},
        {QVariant(QVariantMap{{"a", true}}), false},
        {QVariant(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(boolValue(c.value), c.expected) << c.value.toString().toStdString();
}

}  // namespace
