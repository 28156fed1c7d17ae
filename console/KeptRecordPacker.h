#pragma once

#include "KeptRecordBlock.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Packs a kept log's sealed blocks on a thread of its own, below the main thread's
// priority, and hands each packed copy back on the main thread, in the order given.
// Lives on the main thread; the thread starts with the first block.
class KeptRecordPacker : public QObject {
    Q_OBJECT
public:
    static constexpr int kNice = 10;

    // Gets the block as it was given, its number, and its packed copy.
    using Done = std::function<void(const std::shared_ptr<const KeptRecordBlock>& sealed, std::size_t number,
                                    std::shared_ptr<const KeptRecordBlock> packed)>;

    explicit KeptRecordPacker(Done done, QObject* parent = nullptr);
    ~KeptRecordPacker() override;

    void pack(std::shared_ptr<const KeptRecordBlock> block, std::size_t number);
    // Forgets the blocks still waiting.
    void drop();

private:
    struct Waiting {
        std::shared_ptr<const KeptRecordBlock> block;
        std::size_t number;
    };
    void run();

    Done done_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Waiting> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};
