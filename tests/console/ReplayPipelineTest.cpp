// The replay pipeline cuts the stream into blocks and parses them side by side; what it
// gives must be what one stream read by the reader gives, message for message, however
// the messages fall on the blocks.
#include "CaptureReader.h"
#include "LogInfo.h"
#include "ReplayPipeline.h"
#include "SyslogGenerator.h"
#include "SyslogReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

namespace {

std::string describe(const LogInfo& r) {
    return std::string(r.dateUtf8()) + '|' + std::string(r.deviceUtf8()) + '|' +
           std::string(r.processUtf8()) + '|' + std::to_string(r.level()) + '|' + std::string(r.logUtf8());
}

// What the reader alone makes of `stream`, fed in one chunk.
std::vector<std::string> readAlone(const QByteArray& stream) {
    std::vector<std::string> records;
    SyslogReader::setRecordSink([&](LogInfo&& info) { records.push_back(describe(info)); });
    SyslogStream state;
    syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, stream, &state);
    syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, {}, &state);
    SyslogReader::setRecordSink({});
    return records;
}

struct Piped {
    std::vector<std::string> records;
    QString error;
};

// With a judge, each record is given with its answer: "shown|" or "hidden|" before it.
Piped readPiped(CaptureReader& reader, qsizetype chunk, ReplayPipeline::Judge judge = {}) {
    Piped piped;
    const bool judged = bool(judge);
    ReplayPipeline pipeline(reader, chunk, std::move(judge));
    ReplayPipeline::Batch batch;
    for (;;) {
        pipeline.next(batch);
        EXPECT_EQ(batch.judged.size(), judged ? batch.messages.size() : 0u);
        for (std::size_t i = 0; i < batch.messages.size(); ++i) {
            const std::string record = describe(batch.messages[i].record());
            piped.records.push_back(judged ? (batch.judged[i] ? "shown|" : "hidden|") + record : record);
        }
        if (!batch.error.isEmpty()) piped.error = batch.error;
        if (batch.last || !batch.error.isEmpty()) return piped;
    }
}

// Generated traffic with messages that straddle blocks, outgrow one (and the cut
// bound), hold escapes, and a last message without its NUL.
QByteArray trickyStream() {
    SyslogGenerator generator(11);
    QByteArray s = generator.stream(ReplayPipeline::kBlock - 40);
    const QByteArray header = "Jan 12 10:11:12 iPhone Long[1] <Error>: ";
    s += header + QByteArray(ReplayPipeline::kBlock * 3, 'x') + "\n" + '\0';  // a few blocks long
    s += generator.stream(ReplayPipeline::kBlock / 2);
    s += header + QByteArray(SyslogStream::kMaxMessage + 5000, 'y') + "\n" + '\0';  // cut
    s += header + "vis \\M-d\\M-=\\M-  escapes\n" + '\0';
    s += QByteArray(ReplayPipeline::kBlock, '\0');  // a block of NULs alone
    s += generator.stream(ReplayPipeline::kBlock * 2);
    s += header + "the end, no NUL";
    return s;
}

class ReplayPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { SyslogReader::installPattern(); }
    QTemporaryDir dir_;
};

TEST_F(ReplayPipelineTest, GivesWhatOneStreamGivesAtEveryChunkSize) {
    const QByteArray stream = trickyStream();
    const std::vector<std::string> expected = readAlone(stream);
    ASSERT_GT(expected.size(), 500u);
    const QString path = dir_.filePath(QStringLiteral("capture.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stream);
    f.close();
    for (const qsizetype chunk : {qsizetype(65536), qsizetype(4093), qsizetype(1) << 26}) {
        CaptureReader reader;
        ASSERT_TRUE(reader.open(path));
        const Piped piped = readPiped(reader, chunk);
        EXPECT_TRUE(piped.error.isEmpty());
        EXPECT_EQ(piped.records, expected) << "chunk " << chunk;
    }
}

// Judged on the parsing threads, and on the reading thread for a message longer than a
// block, each answer stays with its own message.
TEST_F(ReplayPipelineTest, EachJudgementComesWithItsMessage) {
    const QByteArray stream = trickyStream();
    auto shown = [](const std::string& record) { return record.size() % 3 == 0; };
    std::vector<std::string> expected;
    for (const std::string& record : readAlone(stream))
        expected.push_back((shown(record) ? "shown|" : "hidden|") + record);
    const QString path = dir_.filePath(QStringLiteral("capture.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stream);
    f.close();
    CaptureReader reader;
    ASSERT_TRUE(reader.open(path));
    const Piped piped = readPiped(reader, 65536, [&](const SyslogReader::ParsedMessage& m) {
        return uint8_t(shown(describe(m.record())));
    });
    EXPECT_EQ(piped.records, expected);
}

TEST_F(ReplayPipelineTest, APipeGivesTheSame) {
    const QByteArray stream = trickyStream();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Small writes, so reads end anywhere.
    std::thread writer([&] {
        for (qsizetype at = 0; at < stream.size(); at += 1000)
            if (::write(fds[1], stream.constData() + at, size_t(std::min<qsizetype>(1000, stream.size() - at))) < 0) break;
        ::close(fds[1]);
    });
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    Piped piped;
    {
        CaptureReader reader;
        ASSERT_TRUE(reader.open(QStringLiteral("-")));
        piped = readPiped(reader, 65536);
    }
    writer.join();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(piped.records, readAlone(stream));
}

TEST_F(ReplayPipelineTest, AReadErrorComesLastAndStopsThePipeline) {
    CaptureReader reader;
    ASSERT_TRUE(reader.open(dir_.path()));  // a folder opens, but cannot be read
    const Piped piped = readPiped(reader, 65536);
    EXPECT_TRUE(piped.records.empty());
    EXPECT_TRUE(piped.error.contains(QStringLiteral("cannot read"))) << piped.error.toStdString();
}

TEST_F(ReplayPipelineTest, GoingAwayWhileAPipeWaitsEndsAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    {
        CaptureReader reader;
        ASSERT_TRUE(reader.open(QStringLiteral("-")));
        ReplayPipeline pipeline(reader, 65536);
        const QByteArray one = QByteArray("Jan 12 10:11:12 iPhone A[1] <Notice>: one\n") + '\0';
        ASSERT_EQ(::write(fds[1], one.constData(), size_t(one.size())), one.size());
        ReplayPipeline::Batch batch;
        pipeline.next(batch);  // the writer stays open: the reading thread waits on the pipe
        EXPECT_EQ(batch.messages.size(), 1u);
    }  // and is stopped here, or the test hangs
    ::close(fds[1]);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

}  // namespace
