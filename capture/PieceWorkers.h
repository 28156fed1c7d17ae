#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Helper threads that work through the pieces of one large chunk beside the thread that
// reads it, so that thread can hand out what the pieces before gave while later ones are
// still being worked on. The threads start the first time a lease is taken, and never
// outnumber the cores. Between chunks they spin for a short while, so a stream of chunks
// does not pay a wake-up each, then sleep.
//
// Thread: a lease is taken and run on one thread at a time (the reader's, the main
// thread); the helpers are the class's own.
class PieceWorkers {
public:
    // Most pieces one run takes.
    static constexpr int kMaxPieces = 64;

    class Lease;
    // The process's workers for this thread, or an empty lease where none can help: a
    // machine of one core, or a run under way (an observer that reads a chunk itself).
    static Lease lease();

    // Runs work(i) for every i below `count` (at most kMaxPieces), each exactly once, on
    // the helpers and the calling thread, and done(i) on the calling thread in the order
    // of i, each once work(i) has ended. Returns when the last done() has.
    void run(int count, const std::function<void(int)>& work, const std::function<void(int)>& done);

    // How many threads take part in a run, the calling one included.
    int threads() const { return int(helpers_.size()) + 1; }

    // Workers of their own, with `helpers` threads, as a test makes them; the reader
    // takes the process's through lease().
    explicit PieceWorkers(int helpers);
    ~PieceWorkers();

private:
    void helperLoop();
    // Takes and works pieces until none is left; true for each piece one call took.
    void workPieces();
    bool tryWorkOne();
    // Works piece `index` when no thread has taken it yet.
    bool tryWorkNext(int index);

    // The run under way: its generation (high 32 bits), its piece count (next 16) and the
    // next piece to take (low 16). One word, so a piece is never taken for the wrong run.
    std::atomic<uint64_t> run_{0};
    // The generation helpers wake for; equal to the run's, kept apart to wait on.
    std::atomic<uint32_t> wake_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> leased_{false};
    uint32_t generation_ = 0;  // of the last run; the leasing thread's
    // done_[i] holds the generation whose piece i has been worked.
    std::atomic<uint32_t> done_[kMaxPieces] = {};
    const std::function<void(int)>* work_ = nullptr;
    std::vector<std::thread> helpers_;  // last: they start once the rest is made
};

// Holds the workers for one run; empty where they cannot help.
class PieceWorkers::Lease {
public:
    Lease() = default;
    explicit Lease(PieceWorkers* workers) : workers_(workers) {}
    Lease(Lease&& other) noexcept : workers_(std::exchange(other.workers_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
        if (workers_) workers_->leased_.store(false, std::memory_order_release);
    }
    explicit operator bool() const { return workers_ != nullptr; }
    PieceWorkers* operator->() const { return workers_; }

private:
    PieceWorkers* workers_ = nullptr;
};
