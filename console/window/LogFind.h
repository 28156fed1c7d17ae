#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringMatcher>

#include <functional>
#include <vector>

class LogTextStore;

// Finds every match of a text in the log without blocking the window: the store is
// scanned in slices of a few milliseconds per turn of the event loop, first from the
// search's origin to the end, then from the start to the origin, and text that arrives
// later is scanned as it comes. The first match at or after the origin becomes the
// current one as soon as it is found. Lives on the main thread.
class LogFind : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool caseSensitive = false;
        bool wholeWords = false;
    };
    static constexpr int kSliceMs = 4;

    explicit LogFind(LogTextStore* store, QObject* parent = nullptr);

    // Starts a search for `needle`; an empty needle clears it.
    void search(const QString& needle, Options options, qsizetype origin);
    void clear();
    bool isActive() const { return !needle_.isEmpty(); }
    // The whole log has not been scanned yet.
    bool isCounting() const;
    qsizetype count() const { return qsizetype(before_.size() + after_.size()); }
    // Index of the current match in document order, or -1.
    qsizetype currentIndex() const;
    qsizetype currentStart() const { return current_; }
    qsizetype matchLength() const { return needle_.size(); }
    // Moves to the following or preceding match, wrapping around. False when there is none.
    bool next();
    bool previous();
    // Calls `fn(start, end, isCurrent)` for the matches that overlap [from, to), in order.
    void matchesIn(qsizetype from, qsizetype to,
                   const std::function<void(qsizetype, qsizetype, bool)>& fn) const;

Q_SIGNALS:
    // The current match moved; the view selects it and scrolls to it.
    void currentChanged(qsizetype start, qsizetype length);
    // The count, the current index or the counting state changed.
    void progress();

private:
    qsizetype matchAt(qsizetype index) const;
    void moveTo(qsizetype index);
    void scheduleStep();
    void step();
    // Decides the starts in [from, to) and appends the matches to `out`.
    void scan(qsizetype from, qsizetype to, std::vector<qsizetype>& out) const;
    bool isWholeWord(qsizetype start) const;
    qsizetype lastStart() const;  // one past the last start that can be decided now

    LogTextStore* store_;
    QString needle_;
    Options options_;
    QStringMatcher matcher_;
    qsizetype origin_ = 0;
    qsizetype scannedAfter_ = 0;   // starts in [origin_, scannedAfter_) are decided
    qsizetype scannedBefore_ = 0;  // starts in [0, scannedBefore_) are decided
    std::vector<qsizetype> before_;  // matches before the origin
    std::vector<qsizetype> after_;   // matches at or after it
    qsizetype current_ = -1;
    bool stepPending_ = false;
};
