// A large chunk is parsed in pieces side by side; the records must be those a stream of
// small chunks gives, in the same order.
#include "PieceWorkers.h"
#include "RecordCollector.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

QByteArray message(int i, const QByteArray& text) {
    return "Jan 12 10:11:12 iPhone App" + QByteArray::number(i % 97) + "[" + QByteArray::number(i) +
           "] <Notice>: " + text + "\n";
}

// Short messages joined by `separator`, up to `bytes`; every seventh one has an escape to
// decode, every eleventh one names the image whose messages are never shown.
QByteArray messages(qsizetype bytes, const QByteArray& separator) {
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i) {
        const QByteArray text = i % 7 == 0 ? "caf\\M-C\\M-) " + QByteArray::number(i)
                                : i % 11 == 0 ? "from libxpc.dylib" : "line " + QByteArray::number(i);
        out += message(i, text) + separator;
    }
    return out;
}

struct PieceCase {
    const char* name;
    QByteArray stream;
    std::size_t records;  // what the stream holds, read message by message
};

std::vector<PieceCase> pieceCases() {
    const QByteArray many = messages(200 * 1024, QByteArray(1, '\0'));
    const std::size_t manyRecords = std::size_t(many.count('\0') - many.count("libxpc"));
    const QByteArray runs = messages(200 * 1024, QByteArray(300, '\0'));
    const std::size_t runsRecords = std::size_t(runs.count("\n\0") - runs.count("libxpc"));
    const QByteArray longMessage = message(1, QByteArray(3 << 20, 'x'));
    const QByteArray piecesLong = message(2, QByteArray(50 * 1024, 'y'));
    std::vector<PieceCase> cases;
    cases.push_back({"edges on NULs", many, manyRecords});
    cases.push_back({"edges on runs of NULs", runs, runsRecords});
    cases.push_back({"a message longer than a piece", many + piecesLong + '\0' + many,
                     2 * manyRecords + 1});
    cases.push_back({"a message cut at the bound inside a chunk", many + longMessage + '\0' + many,
                     2 * manyRecords + 1});
    cases.push_back({"the last message without its NUL", many + message(3, "last"), manyRecords + 1});
    cases.push_back({"a chunk that opens with NULs", QByteArray(40 * 1024, '\0') + many, manyRecords});
    cases.push_back({"few closed bytes before a long open message",
                     message(4, "short") + '\0' + message(5, QByteArray(100 * 1024, 'z')), 2});
    return cases;
}

TEST(ChunkPieces, LargeChunksGiveTheRecordsOfSmallOnes) {
    for (const PieceCase& c : pieceCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> expected = readInChunks(c.stream, 7);
        ASSERT_EQ(expected.size(), c.records);
        for (qsizetype chunk : {qsizetype(32 * 1024), qsizetype(65536), qsizetype(100'003), qsizetype(8 << 20)}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const std::vector<Record> records = readInChunks(c.stream, chunk);
            ASSERT_EQ(records.size(), expected.size());
            for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i], expected[i]) << i;
        }
    }
}

// An observer that reads a large chunk itself while one is handed out reads it alone.
TEST(ChunkPieces, ObserverReadingAChunkOfItsOwnGetsItsRecordsFirst) {
    const QByteArray outer = messages(64 * 1024, QByteArray(1, '\0'));
    const QByteArray inner = message(5, "inner") + '\0' + messages(64 * 1024, QByteArray(1, '\0'));
    const std::vector<Record> first = readInChunks(outer, 7), second = readInChunks(inner, 7);
    RecordCollector collector;
    SyslogStream outerState, innerState;
    bool nested = false;
    auto handle = NotificationCenter::defaultCenter().addObserver(
        deviceLogNotificationName(), nullptr, [&](const Notification&) {
            if (std::exchange(nested, true)) return;
            collector.feed(inner, innerState);
        });
    collector.feed(outer, outerState);
    NotificationCenter::defaultCenter().removeObserver(handle);
    ASSERT_EQ(collector.records.size(), first.size() + second.size());
    EXPECT_EQ(collector.records[0], first[0]);
    EXPECT_EQ(collector.records[1], second[0]);
    EXPECT_EQ(collector.records.back(), first.back());
}

// The process's workers are leased to one reader at a time.
TEST(PieceWorkers, LeasedOnceAtATimeAndNoMoreThreadsThanCores) {
    PieceWorkers::Lease workers = PieceWorkers::lease();
    if (!workers) GTEST_SKIP() << "one core: no helper threads";
    EXPECT_LE(workers->threads(), int(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_FALSE(PieceWorkers::lease()) << "a second lease while one is held";
}

// Each piece is worked once and handed out in order, run after run, whether the calling
// thread works any piece left (few helpers) or only the next one (many).
TEST(PieceWorkers, EveryPieceOnceAndInOrder) {
    for (int helpers : {1, 3}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        PieceWorkers workers(helpers);
        for (int run = 0; run < 2000; ++run) {
            const int count = 1 + run % PieceWorkers::kMaxPieces;
            std::atomic<int> worked[PieceWorkers::kMaxPieces] = {};
            std::vector<int> order;
            workers.run(
                count, [&](int i) { worked[i].fetch_add(1); },
                [&](int i) {
                    EXPECT_EQ(worked[i].load(), 1);
                    order.push_back(i);
                });
            ASSERT_EQ(int(order.size()), count);
            for (int i = 0; i < count; ++i) ASSERT_EQ(order[std::size_t(i)], i);
            for (int i = count; i < PieceWorkers::kMaxPieces; ++i) ASSERT_EQ(worked[i].load(), 0);
        }
    }
}

}  // namespace
