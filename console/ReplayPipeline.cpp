#include "ReplayPipeline.h"

#include "UsableCores.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool holds(const QByteArray& block, std::string_view bytes) {
    return bytes.data() >= block.constData() && bytes.data() + bytes.size() <= block.constData() + block.size();
}

}  // namespace

// Beside the reading thread and the main thread. Judging or preparing a message can cost
// more than parsing it: then more threads share the work.
int ReplayPipeline::parserCount(bool judging) {
    return std::clamp(usableCores() - 2, 1, judging ? 6 : 2);
}

ReplayPipeline::ReplayPipeline(CaptureReader& reader, qsizetype chunk, Judge judge)
    : reader_(reader), chunk_(chunk), judge_(std::move(judge)), pipe_(reader.size() < 0) {
    start();
}

ReplayPipeline::ReplayPipeline(CaptureReader& reader, qsizetype chunk, Preparers preparers)
    : reader_(reader), chunk_(chunk), preparers_(std::move(preparers)), pipe_(reader.size() < 0) {
    start();
}

void ReplayPipeline::start() {
    if (pipe_ && ::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    threads_.emplace_back([this] { read(); });
    const int parsers = parserCount(judge_ || preparers_);
    spare_.resize(std::size_t(parsers));
    for (int i = 0; i < parsers; ++i) threads_.emplace_back([this, i] { parse(i); });
}

ReplayPipeline::~ReplayPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    doneChanged_.notify_all();
    room_.notify_all();
    jobsChanged_.notify_all();
    if (wake_[1] >= 0) {
        const char byte = 0;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {}
    }
    for (std::thread& thread : threads_) thread.join();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void ReplayPipeline::next(Batch& batch) {
    std::unique_lock lock(mutex_);
    doneChanged_.wait(lock, [this] { return done_.contains(taken_); });
    auto found = done_.find(taken_);
    Batch spent = std::exchange(batch, std::move(found->second));
    done_.erase(found);
    // What a message needed kept goes now: a cut message keeps a whole MiB.
    spent.messages.clear();
    spent.judged.clear();
    spent.copies.clear();
    spent.error.clear();
    // Each parser keeps its share of the blocks in flight, and one: together about as
    // many as there are in flight, whatever share of them each parsed.
    const std::size_t kept = std::size_t(kBlocksInFlight) / spare_.size() + 1;
    if (spent.parser >= 0 && spare_[std::size_t(spent.parser)].size() < kept)
        spare_[std::size_t(spent.parser)].push_back(std::move(spent));
    ++taken_;
    // Waking the reading thread costs this thread a system call: it is woken for several
    // blocks, not for each. Once most are gone, where this thread sets the pace; with
    // preparers the parsers set it, and it is woken once a quarter are gone, so that
    // they are not left without blocks while this thread takes the ones done.
    const int wakeAt = preparers_ ? kBlocksInFlight * 3 / 4 : kBlocksInFlight / 4;
    const bool wake = readerWaits_ && reserved_ - taken_ <= uint64_t(wakeAt);
    if (wake) readerWaits_ = false;
    lock.unlock();
    if (wake) room_.notify_one();
}

// Called with `mutex_` held.
ReplayPipeline::Batch ReplayPipeline::spareBatch(int parser) {
    std::vector<Batch>& spare = spare_[std::size_t(parser)];
    if (spare.empty()) return {};
    Batch batch = std::move(spare.back());
    spare.pop_back();
    return batch;
}

// Called with `mutex_` held.
QByteArray ReplayPipeline::spareBlock() {
    if (spareBlocks_.empty()) return {};
    QByteArray block = std::move(spareBlocks_.back());
    spareBlocks_.pop_back();
    return block;
}

bool ReplayPipeline::reserve(uint64_t* sequence) {
    std::unique_lock lock(mutex_);
    if (reserved_ - taken_ >= kBlocksInFlight) {
        readerWaits_ = true;
        room_.wait(lock, [this] { return stopped_ || !readerWaits_; });
    }
    if (stopped_) return false;
    *sequence = reserved_++;
    return true;
}

void ReplayPipeline::queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

void ReplayPipeline::finish(uint64_t sequence, Batch batch) {
    bool awaited;
    {
        std::lock_guard lock(mutex_);
        done_.emplace(sequence, std::move(batch));
        awaited = sequence == taken_;
    }
    if (awaited) doneChanged_.notify_one();
}

void ReplayPipeline::feed(SyslogStream& stream, QByteArrayView bytes, Batch& batch,
                          LinePreparer* preparer) const {
    const SyslogReader::ParsedSink sink = [&](const SyslogReader::ParsedMessage& parsed) {
        // A prepared message is a record already: nothing else of it need be kept.
        if (preparer) return preparer->add(parsed, batch.lines);
        SyslogReader::ParsedMessage kept = parsed;
        if (!holds(batch.block, parsed.message))
            kept.message = batch.copies.emplace_back(parsed.message);
        batch.messages.push_back(kept);
        if (judge_) batch.judged.push_back(judge_(kept));
    };
    if (bytes.isEmpty()) {
        SyslogReader::parseChunk(stream, {}, sink);
        return;
    }
    for (qsizetype at = 0; at < bytes.size(); at += chunk_)
        SyslogReader::parseChunk(stream, bytes.sliced(at, std::min(chunk_, bytes.size() - at)), sink);
}

void ReplayPipeline::parse(int parser) {
    const std::unique_ptr<LinePreparer> preparer = preparers_ ? preparers_() : nullptr;
    for (;;) {
        Job job;
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            jobsChanged_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            if (stopped_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            batch = spareBatch(parser);
        }
        QByteArray spent = std::exchange(batch.block, std::move(job.block));
        batch.last = job.last;
        batch.parser = parser;
        batch.error.clear();
        batch.lines.clear();  // its records go as new ones take their place, on this thread
        SyslogStream stream;  // a block starts after a NUL, where a stream starts afresh
        feed(stream, QByteArrayView(batch.block).first(job.size), batch, preparer.get());
        if (job.last) feed(stream, {}, batch, preparer.get());
        finish(job.sequence, std::move(batch));
        if (spent.isEmpty()) continue;
        std::lock_guard lock(mutex_);
        if (spareBlocks_.size() < std::size_t(kBlocksInFlight)) spareBlocks_.push_back(std::move(spent));
    }
}

bool ReplayPipeline::waitReadable() {
    if (!pipe_ || wake_[0] < 0) return true;
    pollfd fds[] = {{reader_.descriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return true;  // the read says why
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

// Cuts the stream after the last NUL of what was read; the rest waits for the next read.
// A message that outgrows a block is read here, in the block's turn, until its NUL.
void ReplayPipeline::read() {
    const std::unique_ptr<LinePreparer> preparer = preparers_ ? preparers_() : nullptr;
    QByteArray block;
    qsizetype size = 0;  // of what `block` holds
    SyslogStream longMessage;
    bool inLong = false;
    uint64_t longSequence = 0;
    Batch longBatch;
    for (;;) {
        if (!waitReadable()) return;
        if (block.size() < size + kBlock) block.resize(size + kBlock);
        const qsizetype got = reader_.read(block.data() + size, kBlock);
        if (got < 0) {
            uint64_t sequence = longSequence;
            if (!inLong && !reserve(&sequence)) return;
            Batch failed;
            failed.error = reader_.error();
            finish(sequence, std::move(failed));
            return;
        }
        size += got;
        if (inLong) {  // what was there before went to the message
            const void* nul = std::memchr(block.constData(), '\0', std::size_t(size));
            const qsizetype head = nul ? static_cast<const char*>(nul) - block.constData() + 1 : size;
            feed(longMessage, QByteArrayView(block).first(head), longBatch, preparer.get());
            if (got == 0) feed(longMessage, {}, longBatch, preparer.get());
            if (nul == nullptr && got > 0) {
                size = 0;
                continue;
            }
            longBatch.last = got == 0;
            finish(longSequence, std::exchange(longBatch, Batch()));
            inLong = false;
            if (got == 0) return;
            std::memmove(block.data(), block.constData() + head, std::size_t(size - head));
            size -= head;
        }
        const char* at = block.constData();
        const void* lastNul = size > 0 ? ::memrchr(at, '\0', std::size_t(size)) : nullptr;
        const qsizetype end = got == 0 ? size : lastNul ? static_cast<const char*>(lastNul) - at + 1 : 0;
        if (end > 0 || got == 0) {
            Job job;
            if (!reserve(&job.sequence)) return;
            job.last = got == 0;
            job.size = end;
            QByteArray next;
            {
                std::lock_guard lock(mutex_);
                next = spareBlock();
            }
            const qsizetype rest = size - end;
            if (next.size() < rest + kBlock) next.resize(rest + kBlock);
            std::memcpy(next.data(), at + end, std::size_t(rest));
            size = rest;
            job.block = std::exchange(block, std::move(next));
            queue(std::move(job));
            if (got == 0) return;
        } else if (size >= kBlock) {
            if (!reserve(&longSequence)) return;
            inLong = true;
            feed(longMessage, QByteArrayView(block).first(size), longBatch, preparer.get());
            size = 0;
        }
    }
}
