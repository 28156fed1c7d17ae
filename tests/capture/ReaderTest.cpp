#include "RecordCollector.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ParseCase {
    const char* name;
    QByteArray message;  // one segment, without its NUL
    std::optional<Record> expected;
};

Record rec(const char* date, const char* device, const char* process, int64_t level,
           const char* log) {
    return {QString::fromUtf8(date), QString::fromUtf8(device), QString::fromUtf8(process),
            QString::fromUtf8(log), level};
}

const ParseCase kParseCases[] = {
    {"plain", "Jan 12 10:11:12 iPhone SpringBoard[56] <Notice>: hello\n",
     rec("Jan 12 10:11:12", "iPhone", "SpringBoard", 1, "hello")},
    // Without a final line feed the last character is kept.
    {"no final line end", "Jan 12 10:11:12 iPhone SpringBoard[56] <Notice>: hello",
     rec("Jan 12 10:11:12", "iPhone", "SpringBoard", 1, "hello")},
    {"warning", "Jan 12 10:11:12 iPhone a[1] <Warning>: w\n", rec("Jan 12 10:11:12", "iPhone", "a", 2, "w")},
    {"error", "Jan 12 10:11:12 iPhone a[1] <Error>: e\n", rec("Jan 12 10:11:12", "iPhone", "a", 3, "e")},
    {"Debug is 0", "Jan 12 10:11:12 iPhone a[1] <Debug>: d\n", rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"notice lower case is 0", "Jan 12 10:11:12 iPhone a[1] <notice>: d\n", rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"ERROR upper case is 0", "Jan 12 10:11:12 iPhone a[1] <ERROR>: d\n", rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"a word that only ends in a level word is 0", "Jan 12 10:11:12 iPhone a[1] <a<Error>: d\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"Warming is 0", "Jan 12 10:11:12 iPhone a[1] <Warming>: d\n", rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"Motice is 0", "Jan 12 10:11:12 iPhone a[1] <Motice>: d\n", rec("Jan 12 10:11:12", "iPhone", "a", 0, "d")},
    {"libxpc.dylib anywhere", "Jan 12 10:11:12 iPhone a(libxpc.dylib)[1] <Notice>: x\n", std::nullopt},
    {"text in front is ignored", "garbage> Jan 12 10:11:12 iPhone a[1] <Notice>: x\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "x")},
    {"two spaces before a one-digit day", "Jan  1 10:11:12 iPhone a[1] <Notice>: x\n",
     rec("Jan  1 10:11:12", "iPhone", "a", 1, "x")},
    {"one space before a one-digit day", "Jan 1 10:11:12 iPhone a[1] <Notice>: x\n",
     rec("Jan 1 10:11:12", "iPhone", "a", 1, "x")},
    {"device name with a space", "Jan 12 10:11:12 Bob's iPhone SpringBoard[9] <Notice>: x\n",
     rec("Jan 12 10:11:12", "Bob's", "iPhone SpringBoard", 1, "x")},
    {"process with a suffix", "Jan 12 10:11:12 iPhone Demo(UIKitCore)[9] <Notice>: x\n",
     rec("Jan 12 10:11:12", "iPhone", "Demo(UIKitCore)", 1, "x")},
    {"[A-z] takes punctuation", "J^_ 12 10:11:12 iPhone a[1] <Notice>: x\n",
     rec("J^_ 12 10:11:12", "iPhone", "a", 1, "x")},
    {"eight-digit pid", "Jan 12 10:11:12 iPhone a[12345678] <Notice>: x\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "x")},
    {"nine-digit pid", "Jan 12 10:11:12 iPhone a[123456789] <Notice>: x\n", std::nullopt},
    {"no level word", "Jan 12 10:11:12 iPhone a[1]: x\n", std::nullopt},
    {"level without colon and space", "Jan 12 10:11:12 iPhone a[1] <Notice>:x\n", std::nullopt},
    {"empty text", "Jan 12 10:11:12 iPhone a[1] <Error>: \n", std::nullopt},
    {"three-digit day", "Jan 123 10:11:12 iPhone a[1] <Notice>: x\n", std::nullopt},
    {"three bytes", "abc", std::nullopt},
    // Continuation lines stay in the text, line ends included.
    {"multi-line", "Jan 12 10:11:12 iPhone a[1] <Notice>: one\n  two\n  three\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "one\n  two\n  three")},
    {"multi-line, header on the first line only",
     "Jan 12 10:11:12 iPhone a[1] <Notice>: one\nJan 12 10:11:13 iPhone b[2] <Error>: two\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "one\nJan 12 10:11:13 iPhone b[2] <Error>: two")},
    {"non-ASCII device and text", "Jan 12 10:11:12 Zoë’s-iPhone Démo[1] <Notice>: 你好\n",
     rec("Jan 12 10:11:12", "Zoë’s-iPhone", "Démo", 1, "你好")},
    {"vis escapes of UTF-8", "Jan 12 10:11:12 iPhone a[1] <Notice>: \\M-d\\M-=\\M- \\M-e\\M-%\\M-=\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "你好")},
    {"cut-off escape keeps the message as it came",
     "Jan 12 10:11:12 iPhone a[1] <Notice>: \\M-d\\M-= ok\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "\\M-d\\M-= ok")},
    {"one bad escape leaves the others decoded",
     "Jan 12 10:11:12 iPhone a[1] <Notice>: \\M-d\\M-= ok \\M-d\\M-=\\M- \n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "\\M-d\\M-= ok 你")},
    {"control escapes stay", "Jan 12 10:11:12 iPhone a[1] <Notice>: bell\\^G esc\\033\n",
     rec("Jan 12 10:11:12", "iPhone", "a", 1, "bell\\^G esc\\033")},
    {"invalid UTF-8 is skipped", "Jan 12 10:11:12 iPhone a[1] <Notice>: \xe4\xbd\n", std::nullopt},
    {"invalid UTF-8 after valid is skipped",
     "Jan 12 10:11:12 iPhone a[1] <Notice>: caf\xc3\xa9 \xed\xa0\x80 \xe4\xbd\n", std::nullopt},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, OneSegment) {
    const ParseCase& c = GetParam();
    RecordCollector collector;
    collector.feed(c.message + '\0');
    if (!c.expected) {
        EXPECT_TRUE(collector.records.empty()) << collector.records.front();
        return;
    }
    ASSERT_EQ(collector.records.size(), 1u);
    EXPECT_EQ(collector.records[0], *c.expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(Reader, SegmentsAreSplitAtNulsAndEmptyOnesSkipped) {
    RecordCollector collector;
    static const char kChunk[] = "\0\0Jan 12 10:11:12 i a[1] <Notice>: one\n\0\0\0"
                                 "xy\0"
                                 "Jan 12 10:11:12 i a[1] <Notice>: bad \xff\n\0"
                                 "Jan 12 10:11:12 i b[2] <Notice>: two\n\0\0";
    collector.feed(QByteArray(kChunk, sizeof kChunk - 1));
    ASSERT_EQ(collector.records.size(), 2u);
    EXPECT_EQ(collector.records[0].log, u"one");
    EXPECT_EQ(collector.records[1].log, u"two");
}

TEST(Reader, ChunkWithoutNulIsOneSegmentAndEmptyChunkNothing) {
    RecordCollector collector;
    collector.feed("Jan 12 10:11:12 i a[1] <Notice>: whole");
    collector.feed(QByteArray());
    ASSERT_EQ(collector.records.size(), 1u);
    EXPECT_EQ(collector.records[0].log, u"whole");
}

TEST(Reader, MinimumLevelDropsLowerLevels) {
    RecordCollector collector;
    collector.logger.setLevel(2);
    for (const char* word : {"Debug", "Notice", "Warning", "Error"})
        collector.feed(QByteArray("Jan 12 10:11:12 i a[1] <") + word + ">: x\n");
    ASSERT_EQ(collector.records.size(), 2u);
    EXPECT_EQ(collector.records[0].level, 2);
    EXPECT_EQ(collector.records[1].level, 3);

    // A new capture object puts the minimum back to 0.
    QAVUSBLoger again;
    EXPECT_EQ(again.level(), 0);
}

TEST(Reader, LevelIsStoredIn32BitsAndReadSignExtended) {
    QAVUSBLoger logger;
    const struct {
        int64_t written, read;
    } cases[] = {{2, 2}, {-1, -1}, {0x1'0000'0002, 2}, {0xFFFF'FFFF, -1}, {INT32_MIN, INT32_MIN}};
    for (const auto& c : cases) {
        logger.setLevel(c.written);
        EXPECT_EQ(logger.level(), c.read) << c.written;
    }
}

TEST(Reader, RecordIsSharedByAllReceivers) {
    QAVUSBLoger logger;
    std::vector<const void*> bodies;
    auto& center = NotificationCenter::defaultCenter();
    auto a = center.addObserver(deviceLogNotificationName(), nullptr,
                                [&](const Notification& n) { bodies.push_back(n.info<LogInfo>()->log().data()); });
    auto b = center.addObserver(deviceLogNotificationName(), nullptr,
                                [&](const Notification& n) { bodies.push_back(n.info<LogInfo>()->log().data()); });
    syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                         "Jan 12 10:11:12 i a[1] <Notice>: x\n", nullptr);
    center.removeObserver(a);
    center.removeObserver(b);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], bodies[1]);
}

// Observers see a record that still reads the chunk; one that keeps it must get a copy
// of its own that outlives the chunk, whichever way it keeps it, and share it with the
// others. Both the chunk's own bytes and a decoded text are lent.
TEST(Reader, KeptRecordsOutliveTheChunkAndShareOneBody) {
    QAVUSBLoger logger;
    auto& center = NotificationCenter::defaultCenter();
    std::vector<LogInfo> kept;
    std::vector<Notification> keptNotifications;
    std::vector<std::string> processesSeen;
    auto looking = center.addObserver(deviceLogNotificationName(), nullptr, [&](const Notification& n) {
        processesSeen.emplace_back(n.info<LogInfo>()->processUtf8());
    });
    auto keeping = center.addObserver(deviceLogNotificationName(), nullptr, [&](const Notification& n) {
        kept.push_back(*n.info<LogInfo>());
        keptNotifications.push_back(n);
    });
    const char text[] = "Jan 12 10:11:12 iPhone SpringBoard[56] <Notice>: plain\n\0"
                        "Jan 12 10:11:13 iPhone app[7] <Error>: caf\\M-C\\M-) \\^[\n";
    QByteArray chunk(text, qsizetype(sizeof text));  // the closing NUL ends the second
    syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, chunk, nullptr);
    chunk.fill('X');
    center.removeObserver(looking);
    center.removeObserver(keeping);

    EXPECT_EQ(processesSeen, (std::vector<std::string>{"SpringBoard", "app"}));
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_EQ(keptNotifications.size(), 2u);
    EXPECT_EQ(kept[0].log(), u"plain");
    EXPECT_EQ(kept[1].log(), u"caf\u00e9 \\^[");
    EXPECT_EQ(kept[1].logUtf8(), "caf\u00e9 \\^[");
    EXPECT_EQ(kept[1].level(), 3);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const LogInfo* fromNotification = keptNotifications[i].info<LogInfo>();
        ASSERT_NE(fromNotification, nullptr);
        EXPECT_EQ(fromNotification->body(), kept[i].body());
        EXPECT_EQ(fromNotification->process().data(), kept[i].process().data());
    }
}

// A lent record asked for its texts, its body or a copy, in any order, makes one body,
// which copies keep after the lender is gone.
TEST(Reader, LentRecordMakesOneBodyForAllItsCopies) {
    const std::string message = "Jan 12 10:11:12 iPhone a[1] <Notice>: x\n";
    std::optional<LogInfo> first, second;
    const void* lentBody = nullptr;
    {
        const LentLogInfo lent(message, {0, 15}, {16, 6}, {23, 1}, 1, {38, 1});
        EXPECT_EQ(lent.record().processUtf8(), "a");
        EXPECT_EQ(lent.record().processUtf8().data(), message.data() + 23);  // not copied
        EXPECT_EQ(lent.record().log(), u"x");
        lentBody = lent.record().body();
        first = lent.record();
        second = *first;
    }
    EXPECT_EQ(first->body(), lentBody);
    EXPECT_EQ(second->body(), lentBody);
    EXPECT_EQ(first->date(), u"Jan 12 10:11:12");
    EXPECT_EQ(second->deviceUtf8(), "iPhone");
    EXPECT_NE(first->processUtf8().data(), message.data() + 23);
}

}  // namespace
