#include "RecordCollector.h"

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kBound = SyslogStream::kMaxMessage;
const QByteArray kHeader = "Jan 12 10:11:12 iPhone Big[77] <Notice>: ";
const QByteArray kNext = "Jan 12 10:11:13 iPhone Small[8] <Notice>: after\n";

QString mark(qint64 dropped) { return QString::fromStdString(SyslogReader::cutMark(dropped)); }

struct LongCase {
    const char* name;
    QByteArray body;      // what follows the header, without the line end
    QString keptText;     // the record's text before the mark
    qint64 dropped;
};

QByteArray repeated(const QByteArray& unit, qsizetype bytes) {
    QByteArray out;
    while (out.size() < bytes) out += unit;
    return out;
}

std::vector<LongCase> longCases() {
    const qsizetype room = kBound - kHeader.size();
    std::vector<LongCase> cases;
    {
        // The tail reads as a header of its own: it must not become a record.
        const QByteArray fake = "\nJan 12 10:11:14 iPhone Forged[1] <Error>: fake";
        const QByteArray body = QByteArray(room + 2 * 1024 * 1024, 'a') + fake;
        cases.push_back({"tail that looks like a header", body,
                         QString(room, u'a'), body.size() + 1 - room});
    }
    {
        // 1 MiB falls inside a three-byte character.
        const QByteArray body = repeated("\xe4\xbd\xa0", room + 4096);
        const qsizetype whole = room / 3 * 3;
        cases.push_back({"non-ASCII cut inside a character", body,
                         QString(whole / 3, QChar(0x4F60)), body.size() + 1 - whole});
    }
    {
        // The same character as relay escapes: four escape bytes per byte.
        const QByteArray body = repeated("\\M-d\\M-=\\M- ", room + 4096);
        const qsizetype whole = room / 12 * 12;
        cases.push_back({"escaped characters cut inside one", body,
                         QString(whole / 12, QChar(0x4F60)), body.size() + 1 - whole});
    }
    return cases;
}

// Faults caught: the cut at an arbitrary byte that let the rest of the message become
// records, lost a message whose cut split a character, and changed with the chunk size.
TEST(LongMessage, IsCutOnceOnACharacterBoundaryWithAMarkAtEveryChunkSize) {
    for (const LongCase& c : longCases()) {
        const QByteArray stream = kHeader + c.body + "\n" + '\0' + kNext + '\0';
        for (qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(65536)}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const std::vector<Record> records = readInChunks(stream, chunk);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0].process, u"Big");
            EXPECT_EQ(records[0].log.size(), c.keptText.size() + mark(c.dropped).size());
            EXPECT_TRUE(records[0].log == c.keptText + mark(c.dropped));
            EXPECT_EQ(records[1].log, u"after");
        }
    }
}

TEST(LongMessage, OneInASingleChunkIsCutTheSameWay) {
    const LongCase c = longCases().front();
    RecordCollector collector;
    collector.feed(kHeader + c.body + "\n" + '\0' + kNext);
    ASSERT_EQ(collector.records.size(), 2u);
    EXPECT_TRUE(collector.records[0].log == c.keptText + mark(c.dropped));
}

TEST(LongMessage, MessageOfExactlyTheBoundIsWhole) {
    const QByteArray body(kBound - kHeader.size() - 1, 'b');
    const std::vector<Record> records = readInChunks(kHeader + body + "\n" + '\0', 65536);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].log == QString::fromLatin1(body));
}

// A 50 MB message used to lose 49 MB without a word.
TEST(LongMessage, HugeMessageWithoutNulAtTheEndSaysHowMuchWasDropped) {
    const QByteArray body(50'000'000, 'c');
    const std::vector<Record> records = readInChunks(kHeader + body, 65536);
    ASSERT_EQ(records.size(), 1u);
    const qsizetype room = kBound - kHeader.size();
    EXPECT_TRUE(records[0].log == QString(room, u'c') + mark(body.size() - room));
}

}  // namespace
