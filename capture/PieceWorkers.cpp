#include "PieceWorkers.h"

#include "UsableCores.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Threads of one run, the calling one included: past six, a chunk has too few pieces
// to share, and handing out the records on the calling thread is what takes the time.
constexpr int kMostThreads = 6;
// How long a helper waits for the next chunk before it sleeps: chunks of a stream come
// this close together, and a sleeping helper takes longer to wake than a chunk to parse.
constexpr auto kSpin = std::chrono::microseconds(50);

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr uint64_t kIndexMask = 0xFFFF;

}  // namespace

PieceWorkers::Lease PieceWorkers::lease() {
    static PieceWorkers workers(std::min(usableCores(), kMostThreads) - 1);
    if (workers.helpers_.empty() || workers.leased_.exchange(true, std::memory_order_acquire))
        return {};
    return Lease(&workers);
}

PieceWorkers::PieceWorkers(int helpers) {
    helpers_.reserve(std::size_t(std::max(helpers, 0)));
    for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this] { helperLoop(); });
}

PieceWorkers::~PieceWorkers() {
    stopping_.store(true);
    wake_.fetch_add(1);
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void PieceWorkers::helperLoop() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t generation = wake_.load(std::memory_order_acquire);
        if (generation == seen) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            for (int spins = 1; generation == seen; ++spins) {
                cpuRelax();
                generation = wake_.load(std::memory_order_acquire);
                if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) break;
            }
        }
        if (generation == seen) {
            // Counted before the last look, so a run published after it wakes us.
            sleepers_.fetch_add(1);
            if (wake_.load() == seen) wake_.wait(seen);
            sleepers_.fetch_sub(1);
            continue;
        }
        if (stopping_.load()) return;
        seen = generation;
        workPieces();
    }
}

// A piece taken belongs to whatever run the word names, even one newer than the helper
// woke for: the word is read and advanced at once.
bool PieceWorkers::tryWorkOne() {
    const uint64_t word = run_.fetch_add(1, std::memory_order_acq_rel);
    const uint64_t index = word & kIndexMask, count = (word >> 16) & kIndexMask;
    if (index >= count) return false;
    (*work_)(int(index));
    done_[index].store(uint32_t(word >> 32), std::memory_order_release);
    return true;
}

bool PieceWorkers::tryWorkNext(int index) {
    uint64_t word = run_.load(std::memory_order_acquire);
    if ((word & kIndexMask) != uint64_t(index)) return false;
    if (!run_.compare_exchange_strong(word, word + 1, std::memory_order_acq_rel)) return false;
    (*work_)(index);
    done_[index].store(uint32_t(word >> 32), std::memory_order_release);
    return true;
}

void PieceWorkers::workPieces() {
    while (tryWorkOne()) {
    }
}

void PieceWorkers::run(int count, const std::function<void(int)>& work,
                       const std::function<void(int)>& done) {
    const uint32_t generation = ++generation_;
    work_ = &work;
    run_.store(uint64_t(generation) << 32 | uint64_t(count) << 16, std::memory_order_release);
    wake_.store(generation);
    if (sleepers_.load() > 0) wake_.notify_all();

    // With three helpers or more, handing out is what this thread is needed for: it works
    // only the piece it hands out next. With fewer, the helpers cannot keep up, and it
    // works any piece left.
    const bool anyPiece = helpers_.size() < 3;
    bool left = true;  // pieces may be left to take
    for (int next = 0, idle = 0; next < count;) {
        if (done_[next].load(std::memory_order_acquire) == generation) {
            done(next++);
            continue;
        }
        if (anyPiece ? left && (left = tryWorkOne()) : tryWorkNext(next)) continue;
        // A helper works the next piece: wait for it, and let it run if it was put aside.
        cpuRelax();
        if (++idle % 256 == 0) std::this_thread::yield();
    }
}
