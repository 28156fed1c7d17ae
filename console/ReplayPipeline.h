#pragma once

#include "CaptureReader.h"
#include "PresentedLineBatch.h"
#include "SyslogReader.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reads a capture and parses it off the main thread, so the main thread only makes the
// records, posts, presents and writes; with preparers, the parsing threads make the
// records and present them too, and the main thread only posts them and hands the
// bytes on. The reading thread cuts the stream into blocks
// that end at a NUL; a message starts afresh after a NUL, so parser threads can read the
// blocks side by side, each from an empty stream, and find what one stream would. A
// message longer than a block is read by the reading thread itself, in its turn. The
// messages come back in batches, one a block, in stream order, as views of the block
// the batch keeps; at most kBlocksInFlight blocks are read ahead, so resident memory
// stays flat whatever the capture's size. Each block is fed to the reader in chunks of
// at most `chunk` bytes, as the relay would hand them over.
//
// Made, used and destroyed on the main thread; destruction stops the threads and waits
// for them, also while one waits on a pipe.
class ReplayPipeline {
public:
    struct Batch {
        // Without preparers: the messages.
        std::vector<SyslogReader::ParsedMessage> messages;
        // With a judge, its answer for each message, in their order.
        std::vector<uint8_t> judged;
        // With preparers, the messages' records, presented ahead.
        PresentedLineBatch lines;
        bool last = false;  // the stream ended after these
        QString error;      // reading failed after these; nothing follows
        // What the messages are views of: the block, and copies of messages that were
        // decoded, cut or carried over from one chunk to the next.
        QByteArray block;
        std::deque<std::string> copies;
        // The parser that filled it, which fills it again: its records go where they
        // were made. -1: the reading thread.
        int parser = -1;
    };

    // What one read asks for. Blocks are small and few are in flight, so what the main
    // thread reads is still in the caches.
    static constexpr qsizetype kBlock = qsizetype(1) << 17;
    static constexpr int kBlocksInFlight = 16;

    // What a message holds for a filter, asked on the parsing threads (several at once)
    // so the main thread need not; the function must not change while the pipeline runs.
    using Judge = std::function<uint8_t(const SyslogReader::ParsedMessage&)>;

    // Makes what prepares messages on one thread, on that thread.
    using Preparers = std::function<std::unique_ptr<LinePreparer>()>;

    // The parsing threads a pipeline starts, with a judge or preparers or without.
    static int parserCount(bool judging);

    ReplayPipeline(CaptureReader& reader, qsizetype chunk, Judge judge = {});
    ReplayPipeline(CaptureReader& reader, qsizetype chunk, Preparers preparers);
    ~ReplayPipeline();
    ReplayPipeline(const ReplayPipeline&) = delete;
    ReplayPipeline& operator=(const ReplayPipeline&) = delete;

    // Waits for the next batch and swaps it into `batch`, whose messages were spent.
    void next(Batch& batch);

private:
    struct Job {
        uint64_t sequence = 0;
        QByteArray block;    // its first `size` bytes are whole messages, the last one
        qsizetype size = 0;  // ended by a NUL unless `last`
        bool last = false;
    };

    void read();
    void parse(int parser);
    // Reading thread: blocks until the capture can be read; false once stopped.
    bool waitReadable();
    // Reading thread: the number of a new block, once fewer than kBlocksInFlight wait;
    // false once stopped.
    bool reserve(uint64_t* sequence);
    void queue(Job job);
    void finish(uint64_t sequence, Batch batch);
    Batch spareBatch(int parser);
    QByteArray spareBlock();
    void start();
    // Parses `bytes` of `block` into `batch`, prepared by `preparer` if any.
    void feed(SyslogStream& stream, QByteArrayView bytes, Batch& batch, LinePreparer* preparer) const;

    CaptureReader& reader_;
    const qsizetype chunk_;
    const Judge judge_;
    const Preparers preparers_;
    const bool pipe_;
    int wake_[2] = {-1, -1};

    std::mutex mutex_;  // guards what follows
    std::condition_variable doneChanged_;  // the main thread waits for a batch
    std::condition_variable room_;         // the reading thread for room
    std::condition_variable jobsChanged_;  // the parsers for a block
    std::deque<Job> jobs_;
    std::map<uint64_t, Batch> done_;
    std::vector<std::vector<Batch>> spare_;  // spent, by parser, kept for their blocks and vectors
    std::vector<QByteArray> spareBlocks_;
    uint64_t reserved_ = 0;     // blocks numbered so far
    uint64_t taken_ = 0;        // blocks the main thread took
    bool readerWaits_ = false;  // for room
    bool stopped_ = false;

    std::vector<std::thread> threads_;  // last: they start once the rest is made
};
