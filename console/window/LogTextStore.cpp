#include "LogTextStore.h"

#include <algorithm>

void LogTextStore::append(const StyledSegment& segment) {
    append({QStringView(segment.text)}, {segment.background, segment.foreground, segment.font});
}

void LogTextStore::append(std::initializer_list<QStringView> pieces, const TextStyle& style) {
    append(std::span<const QStringView>(pieces.begin(), pieces.size()), style);
}

void LogTextStore::append(std::span<const QStringView> pieces, const TextStyle& style) {
    const qsizetype start = text_.size();
    for (QStringView piece : pieces) text_.append(piece);
    if (text_.size() == start) return;
    const int index = styleIndex(style);
    if (runs_.empty() || runs_.back().style != index)
        runs_.push_back({qint64(start), qint64(index)});
    Q_EMIT textAppended(start, text_.size() - start);
}

void LogTextStore::deleteCharacters(qsizetype start, qsizetype length) {
    start = std::clamp<qsizetype>(start, 0, text_.size());
    length = std::clamp<qsizetype>(length, 0, text_.size() - start);
    if (length == 0) return;
    const qsizetype end = start + length;

    // Compacted in place: the kept runs are never more than those read, and the vector
    // keeps its room for the lines a new filter brings back.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const qsizetype runStart = runs_[i].start, runStop = runEnd(i);
        qsizetype newStart;
        if (runStop <= start) newStart = runStart;                     // before the hole
        else if (runStart >= end) newStart = runStart - length;        // after it
        else if (runStart < start) newStart = runStart;                // cut at its end
        else if (runStop > end) newStart = start;                      // cut at its start
        else continue;                                                 // inside: gone
        if (kept > 0 && runs_[kept - 1].style == runs_[i].style) continue;
        runs_[kept++] = {qint64(newStart), runs_[i].style};
    }
    runs_.resize(kept);
    text_.remove(start, length);
    Q_EMIT textRemoved(start, length);
}

qsizetype LogTextStore::runEnd(std::size_t index) const {
    return index + 1 < runs_.size() ? runs_[index + 1].start : text_.size();
}

std::size_t LogTextStore::runIndexAt(qsizetype pos) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                               [](qsizetype p, const Run& r) { return p < r.start; });
    return it == runs_.begin() ? 0 : std::size_t(it - runs_.begin() - 1);
}

void LogTextStore::addLayoutManager(QObject* layout) {
    if (!layoutManagers_.contains(layout)) layoutManagers_.append(layout);
}

void LogTextStore::removeLayoutManager(QObject* layout) { layoutManagers_.removeAll(layout); }

int LogTextStore::styleIndex(const TextStyle& wanted) {
    // A record's runs take the same few styles in turn; the one of two runs back is the
    // likeliest.
    for (std::size_t back = 1; back <= 4 && back <= runs_.size(); ++back) {
        const int candidate = runs_[runs_.size() - back].style;
        if (styles_[candidate] == wanted) return candidate;
    }
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == wanted) return int(i);
    // Styles come from the presentation rules, a handful in all; past the limit the
    // last one is reused rather than overflowing the run's field.
    if (styles_.size() >= std::size_t(kMaxStyles)) return kMaxStyles - 1;
    styles_.push_back(wanted);
    shown_.push_back(ShownStyle::of(wanted));
    return int(styles_.size() - 1);
}
