#include "KeptLog.h"

#include "ThreadNice.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The block holding entry `index`, of blocks that begin at `starts`.
std::size_t blockOf(const std::vector<qsizetype>& starts, qsizetype index) {
    return std::size_t(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

}  // namespace

// One run of a filter over the first `count` entries, in chunks of kHandOver. Without
// triggers each record is judged on its own, so several threads take chunks in turn;
// with triggers one thread goes through them in order.
struct KeptLog::Job {
    LogFilter filter;
    std::vector<std::shared_ptr<const KeptRecordBlock>> blocks;  // the sealed blocks at the start
    std::vector<qsizetype> starts;
    std::vector<StreamDevice> devices;
    qsizetype count = 0;
    std::atomic<bool> cancelled{false};
    std::vector<std::thread> threads;
    std::optional<LogFilterPass> sequential;  // the one pass, with triggers
    // Chunks that came out of order wait here for the ones before them.
    std::map<qsizetype, std::pair<std::vector<qsizetype>, qsizetype>> early;
    qsizetype nextChunk = 0;
    qsizetype hidden = 0;

    qsizetype chunks() const { return (count + kHandOver - 1) / kHandOver; }
    void join() {
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
};

KeptLog::KeptLog(QObject* parent)
    : QObject(parent),
      packer_([this](const std::shared_ptr<const KeptRecordBlock>& sealed, std::size_t number,
                     std::shared_ptr<const KeptRecordBlock> packed) { takePacked(sealed, number, std::move(packed)); }) {
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &KeptLog::writeSlice);
}

KeptLog::~KeptLog() { cancelJob(); }

void KeptLog::cancelJob() {
    if (!job_) return;
    job_->cancelled = true;
    job_->join();
    job_.reset();
}

int KeptLog::deviceIndex(const StreamDevice& device) {
    for (std::size_t i = devices_.size(); i-- > 0;)
        if (devices_[i].udid == device.udid && devices_[i].name == device.name) return int(i);
    devices_.push_back(device);
    return int(devices_.size() - 1);
}

void KeptLog::keep(const LogInfo& info, int tag, bool always) {
    if (!open_) open_ = std::make_shared<KeptRecordBlock>();
    open_->add(info, tag, always);
    ++size_;
    if (open_->isFull()) seal();
}

void KeptLog::seal() {
    if (!open_) return;
    starts_.push_back(size_ - open_->size());
    sealed_.push_back(std::move(open_));
    packer_.pack(sealed_.back(), sealed_.size() - 1);
}

void KeptLog::takePacked(const std::shared_ptr<const KeptRecordBlock>& sealed, std::size_t number,
                         std::shared_ptr<const KeptRecordBlock> packed) {
    // A block cleared meanwhile is not there any more.
    if (number >= sealed_.size() || sealed_[number] != sealed) return;
    sealed_[number] = std::move(packed);
    ++packed_;
    Q_EMIT blockPacked();
}

KeptLog::Entry KeptLog::at(qsizetype index) {
    const qsizetype openStart = size_ - (open_ ? open_->size() : 0);
    if (index >= openStart) {
        reader_.open(open_);
        return reader_.at(int(index - openStart));
    }
    const std::size_t b = blockOf(starts_, index);
    reader_.open(sealed_[b]);
    return reader_.at(int(index - starts_[b]));
}

void KeptLog::keepRecord(const LogInfo& info, const StreamDevice& device, bool always) {
    keep(info, deviceIndex(device), always);
    if (!job_ && !queue_.empty()) {
        // Written out after what waits, if the re-feed's filter lets it through.
        if (always || pass_->accept(info, device)) queue_.push_back({size_ - 1, true});
        Q_EMIT hiddenChanged(pass_->hidden());
    }
}

void KeptLog::keepNote(const QString& text) {
    notes_.push_back(text);
    keep(LogInfo(), -int(notes_.size()), true);
    if (!job_ && !queue_.empty()) queue_.push_back({size_ - 1, true});
}

void KeptLog::clear() {
    cancelJob();
    queue_.clear();
    packer_.drop();
    sealed_.clear();
    starts_.clear();
    open_.reset();
    reader_ = {};
    size_ = packed_ = 0;
    devices_.clear();
    notes_.clear();
    if (done_ && pass_) done_(*pass_);
    done_ = {};
}

void KeptLog::refeed(const LogFilter& filter, Writer old, Writer fresh,
                     std::function<void(const LogFilterPass&)> done) {
    cancelJob();
    queue_.clear();
    old_ = std::move(old);
    fresh_ = std::move(fresh);
    done_ = std::move(done);
    filter_ = std::make_unique<LogFilter>(filter);
    pass_ = std::make_unique<LogFilterPass>(*filter_);
    Q_EMIT hiddenChanged(0);

    job_ = std::make_unique<Job>();
    Job* job = job_.get();
    job->filter = filter;
    seal();  // the workers read what is kept now, which no longer changes
    job->count = size_;
    job->devices = devices_;
    job->blocks = sealed_;
    job->starts = starts_;
    const quint64 generation = ++generation_;
    if (job->count == 0) {
        QMetaObject::invokeMethod(this, [this, generation] { takeChunk(generation, 0, {}, 0); },
                                  Qt::QueuedConnection);
        return;
    }
    const int threads = filter.hasTriggers() ? 1 : int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
    if (filter.hasTriggers()) job->sequential.emplace(job->filter);
    for (int t = 0; t < threads; ++t) {
        job->threads.emplace_back([this, job, generation, t, threads] {
            ThreadNice::lowerCurrentThread(kWorkerNice);  // the main thread draws meanwhile
            std::optional<LogFilterPass> own;
            if (!job->sequential) own.emplace(job->filter);
            LogFilterPass& pass = job->sequential ? *job->sequential : *own;
            KeptRecordBlock::Reader reader;
            for (qsizetype chunk = t; chunk < job->chunks() && !job->cancelled; chunk += threads) {
                std::vector<qsizetype> passing;
                const qsizetype before = pass.hidden();
                const qsizetype end = std::min(job->count, (chunk + 1) * kHandOver);
                std::size_t b = blockOf(job->starts, chunk * kHandOver);
                for (qsizetype i = chunk * kHandOver; i < end; ++i) {
                    if (b + 1 < job->starts.size() && i >= job->starts[b + 1]) ++b;
                    reader.open(job->blocks[b]);
                    const Entry e = reader.at(int(i - job->starts[b]));
                    if (e.always || pass.accept(e.record, job->devices[std::size_t(e.tag)])) passing.push_back(i);
                }
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, chunk, p = std::move(passing), h = pass.hidden() - before]() mutable {
                        takeChunk(generation, chunk, std::move(p), h);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
}

void KeptLog::takeChunk(quint64 generation, qsizetype chunk, std::vector<qsizetype> passing,
                        qsizetype hidden) {
    if (!job_ || generation != generation_) return;  // queued before its job was cancelled
    Job& job = *job_;
    job.early.emplace(chunk, std::make_pair(std::move(passing), hidden));
    for (auto it = job.early.begin(); it != job.early.end() && it->first == job.nextChunk;
         it = job.early.erase(it)) {
        for (qsizetype i : it->second.first) queue_.push_back({i, false});
        job.hidden += it->second.second;
        ++job.nextChunk;
    }
    Q_EMIT hiddenChanged(job.hidden);
    if (job.nextChunk >= job.chunks()) {
        // The workers are through; what was kept meanwhile goes through the same filter.
        const qsizetype count = job.count;
        job.join();
        if (job.sequential) *pass_ = *job.sequential;
        pass_->rebind(*filter_);
        if (!job.sequential) pass_->countHidden(job.hidden);
        job_.reset();
        for (qsizetype i = count; i < size_; ++i) {
            const Entry e = at(i);
            if (e.always || pass_->accept(e.record, devices_[std::size_t(e.tag)])) queue_.push_back({i, true});
        }
        Q_EMIT hiddenChanged(pass_->hidden());
    }
    if (!slice_.isActive()) slice_.start();
}

void KeptLog::write(const Waiting& w) {
    const Entry e = at(w.index);
    const Writer& writer = w.fresh ? fresh_ : old_;
    if (e.tag < 0) writer(nullptr, &notes_[std::size_t(-1 - e.tag)]);
    else writer(&e.record, nullptr);
}

void KeptLog::writeSlice() {
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; !queue_.empty(); ++n) {
        if (n % 64 == 0 && clock.elapsed() >= kSliceMs) break;
        const Waiting w = queue_.front();
        queue_.pop_front();
        write(w);
    }
    if (!queue_.empty() || job_) {
        if (!queue_.empty()) slice_.start();
        return;
    }
    if (done_) done_(*pass_);
    done_ = {};
    Q_EMIT refed();
}
