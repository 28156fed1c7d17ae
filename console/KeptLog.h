#pragma once

#include "KeptRecordBlock.h"
#include "KeptRecordPacker.h"
#include "LogFilter.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// The records and notes a session keeps so that a sink can be shown again what passes a
// new filter; and those re-feeds. A re-feed runs the filter over what was kept on
// worker threads, which hand the passing entries over in chunks; the main thread
// writes them out in slices of a few milliseconds, so the first screen shows at once
// and the loop never stalls. What arrives meanwhile is held and goes out after them.
// The entries are kept in blocks, packed as they fill. Lives on the main thread; the
// workers only read blocks sealed before they started.
class KeptLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceMs = 5;
    static constexpr int kWorkerNice = 5;

    // How an entry goes out: a record to present, or a note's text.
    using Writer = std::function<void(const LogInfo* record, const QString* note)>;

    explicit KeptLog(QObject* parent = nullptr);
    ~KeptLog() override;

    // `always`: a line no filter holds back, such as the separator of a relay start.
    void keepRecord(const LogInfo& info, const StreamDevice& device = {}, bool always = false);
    void keepNote(const QString& text);
    // Drops everything kept, and a re-feed under way.
    void clear();
    qsizetype size() const { return size_; }
    // Blocks of entries packed so far.
    qsizetype packedBlocks() const { return packed_; }

    // Runs `filter` over every record kept. The passing entries go to `old`, then the ones
    // kept meanwhile that pass go to `fresh`; then `done` gets the pass, to go on from.
    void refeed(const LogFilter& filter, Writer old, Writer fresh,
                std::function<void(const LogFilterPass&)> done);
    // Whether a re-feed is under way: new entries are held for it.
    bool holding() const { return job_ != nullptr || !queue_.empty(); }
    // Whether its filter is still being counted.
    bool counting() const { return job_ != nullptr; }

Q_SIGNALS:
    // Records refused so far by the re-feed's filter.
    void hiddenChanged(qsizetype hidden);
    // The last re-feed is through.
    void refed();
    // One more block is packed.
    void blockPacked();

private:
    // A worker hands passing entries over in chunks of this many entries looked at.
    static constexpr qsizetype kHandOver = 8192;
    // An entry's tag is a record's index into devices_, or -1 - a note's index into notes_.
    using Entry = KeptRecordBlock::Entry;
    struct Job;
    struct Waiting {
        qsizetype index;
        bool fresh;
    };

    void keep(const LogInfo& info, int tag, bool always);
    // Closes the open block, which gets packed.
    void seal();
    void takePacked(const std::shared_ptr<const KeptRecordBlock>& sealed, std::size_t number,
                    std::shared_ptr<const KeptRecordBlock> packed);
    Entry at(qsizetype index);
    int deviceIndex(const StreamDevice& device);
    void cancelJob();
    void takeChunk(quint64 generation, qsizetype chunk, std::vector<qsizetype> passing, qsizetype hidden);
    void writeSlice();
    void write(const Waiting& w);

    std::vector<std::shared_ptr<const KeptRecordBlock>> sealed_;
    std::vector<qsizetype> starts_;  // of each sealed block: the index of its first entry
    std::shared_ptr<KeptRecordBlock> open_;  // the entries after them
    KeptRecordBlock::Reader reader_;
    KeptRecordPacker packer_;
    qsizetype size_ = 0;
    qsizetype packed_ = 0;
    std::vector<StreamDevice> devices_;
    std::vector<QString> notes_;
    std::unique_ptr<Job> job_;
    quint64 generation_ = 0;  // of the job, so blocks of a cancelled one are ignored
    std::deque<Waiting> queue_;  // passing entries waiting to be written
    Writer old_, fresh_;
    std::function<void(const LogFilterPass&)> done_;
    std::unique_ptr<LogFilter> filter_;  // of the last re-feed, for the held entries
    std::unique_ptr<LogFilterPass> pass_;
    QTimer slice_;
};
