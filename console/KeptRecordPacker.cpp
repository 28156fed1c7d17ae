#include "KeptRecordPacker.h"

#include "ThreadNice.h"

KeptRecordPacker::KeptRecordPacker(Done done, QObject* parent) : QObject(parent), done_(std::move(done)) {}

KeptRecordPacker::~KeptRecordPacker() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // Copies handed back but not taken yet are dropped with this object's events.
}

void KeptRecordPacker::pack(std::shared_ptr<const KeptRecordBlock> block, std::size_t number) {
    {
        std::lock_guard guard(lock_);
        waiting_.push_back({std::move(block), number});
    }
    wake_.notify_one();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void KeptRecordPacker::drop() {
    std::lock_guard guard(lock_);
    waiting_.clear();
}

void KeptRecordPacker::run() {
    ThreadNice::lowerCurrentThread(kNice);
    for (;;) {
        Waiting w;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            w = std::move(waiting_.front());
            waiting_.pop_front();
        }
        std::shared_ptr<const KeptRecordBlock> packed = w.block->packed();
        if (!packed) continue;  // the block stays as it is
        QMetaObject::invokeMethod(
            this, [this, w = std::move(w), packed = std::move(packed)]() mutable { done_(w.block, w.number, std::move(packed)); },
            Qt::QueuedConnection);
    }
}
