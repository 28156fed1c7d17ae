/*
 * Finds matches in time slices and keeps their starts in two ascending lists, split at the origin.
 * search() resets everything and runs the first step(); each step posts the next through
 * scheduleStep() until every start is decided. The lists read one after the other give document
 * order, which matchAt(), currentIndex() and matchesIn() rely on.
 */
#include "LogFind.h"

#include "LogTextStore.h"

#include <algorithm>

namespace {

// Text decided between two looks at the clock: large enough that the clock costs nothing.
constexpr qsizetype kScanChunk = 1 << 18;

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

LogFind::LogFind(LogTextStore* store, QObject* parent) : QObject(parent), store_(store) {
    connect(store_, &LogTextStore::textAppended, this, [this] {
        // Nothing is reset: the longer text raises lastStart(), and step() goes on from
        // scannedAfter_.
        if (isActive()) scheduleStep();
    });
    connect(store_, &LogTextStore::textRemoved, this, [this] {
        // A removal shifts the stored positions, so the search begins anew from the top.
        if (isActive()) search(needle_, options_, 0);
    });
}

void LogFind::search(const QString& needle, Options options, qsizetype origin) {
    needle_ = needle;
    options_ = options;
    matcher_ = QStringMatcher(needle, options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    origin_ = scannedAfter_ = std::clamp<qsizetype>(origin, 0, store_->length());
    scannedBefore_ = 0;
    before_.clear();
    after_.clear();
    current_ = -1;
    if (!needle_.isEmpty()) step();  // the first slice now: a short log is done at once
    Q_EMIT progress();
}

void LogFind::clear() { search(QString(), options_, 0); }

// A match must fit in the text: with length 10 and a needle of 3 this gives 8, so starts 0 to 7
// can be decided. Later starts wait for more text, which lets a match split between two appends be
// found.
qsizetype LogFind::lastStart() const { return std::max<qsizetype>(0, store_->length() - needle_.size() + 1); }

bool LogFind::isCounting() const {
    return isActive() && (scannedAfter_ < lastStart() || scannedBefore_ < origin_);
}

// One slice a turn of the event loop, posted behind what is waiting: a zero timer may
// fire twice before the loop paints.
void LogFind::scheduleStep() {
    // Many appends in one turn share a single posted step. If the search changes meanwhile, that
    // step simply continues the new one, as it works from the members alone.
    if (stepPending_) return;
    stepPending_ = true;
    QMetaObject::invokeMethod(this, [this] {
        // Reset before step(), which may need to post the next one.
        stepPending_ = false;
        if (isActive()) step();
    }, Qt::QueuedConnection);
}

void LogFind::step() {
    QElapsedTimer clock;
    clock.start();
    const qsizetype counted = count();
    while (clock.elapsed() < kSliceMs) {
        if (scannedAfter_ < lastStart()) {
            const qsizetype to = std::min(lastStart(), scannedAfter_ + kScanChunk);
            scan(scannedAfter_, to, after_);
            scannedAfter_ = to;
        } else if (scannedBefore_ < origin_) {
            const qsizetype to = std::min(origin_, scannedBefore_ + kScanChunk);
            scan(scannedBefore_, to, before_);
            scannedBefore_ = to;
        } else {
            break;
        }
        // The part after the origin is scanned first, so its first match is taken as soon as its
        // chunk is done. Only when that part has none does the search wrap to index 0, the first
        // match from the top.
        if (current_ < 0 && count() > 0) moveTo(after_.empty() ? 0 : qsizetype(before_.size()));
    }
    if (isCounting()) scheduleStep();
    // A slice that found nothing and leaves more to scan stays silent.
    if (count() != counted || !isCounting()) Q_EMIT progress();
}

void LogFind::scan(qsizetype from, qsizetype to, std::vector<qsizetype>& out) const {
    const QStringView text = store_->text();
    // Reaches needle length - 1 past `to`, so a match across the chunk's edge is found once. With
    // `to` 100 and a needle of 5 the text ends at 104 and the last start tried is 99.
    const QStringView hay = text.first(std::min(text.size(), to + needle_.size() - 1));
    // Moves on by one character, not by the needle's length, so overlapping matches count: "aa" in
    // "aaaa" is found at 0, 1 and 2.
    for (qsizetype at = from; (at = matcher_.indexIn(hay, at)) >= 0 && at < to; ++at) {
        if (!options_.wholeWords || isWholeWord(at)) out.push_back(at);
    }
}

bool LogFind::isWholeWord(qsizetype start) const {
    const QStringView text = store_->text();
    const qsizetype end = start + needle_.size();
    return (start == 0 || !isWordChar(text[start - 1])) && (end >= text.size() || !isWordChar(text[end]));
}

qsizetype LogFind::matchAt(qsizetype index) const {
    const auto head = qsizetype(before_.size());
    return index < head ? before_[index] : after_[index - head];
}

qsizetype LogFind::currentIndex() const {
    if (current_ < 0) return -1;
    if (current_ < origin_)
        return std::lower_bound(before_.begin(), before_.end(), current_) - before_.begin();
    return qsizetype(before_.size()) + (std::lower_bound(after_.begin(), after_.end(), current_) - after_.begin());
}

void LogFind::moveTo(qsizetype index) {
    current_ = matchAt(index);
    Q_EMIT currentChanged(current_, needle_.size());
    Q_EMIT progress();
}

bool LogFind::next() {
    if (count() == 0) return false;
    moveTo(current_ < 0 ? 0 : (currentIndex() + 1) % count());
    return true;
}

bool LogFind::previous() {
    if (count() == 0) return false;
    // Adding count() first keeps the remainder from going negative: from index 0 of 5 it gives 4.
    moveTo(current_ < 0 ? count() - 1 : (currentIndex() + count() - 1) % count());
    return true;
}

void LogFind::matchesIn(qsizetype from, qsizetype to,
                        const std::function<void(qsizetype, qsizetype, bool)>& fn) const {
    if (!isActive()) return;
    const qsizetype length = needle_.size();
    // before_ goes first to keep document order. With a length of 4 and `from` 100, starts from 97
    // on are reported.
    for (const std::vector<qsizetype>* list : {&before_, &after_}) {
        // A match that starts up to length - 1 before `from` still reaches into it.
        auto it = std::lower_bound(list->begin(), list->end(), from - length + 1);
        for (; it != list->end() && *it < to; ++it) fn(*it, *it + length, *it == current_);
    }
}
