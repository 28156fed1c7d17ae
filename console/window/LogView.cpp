/*
 * Keeps the start of each line and the widest line of the store's text, and decides what part of
 * the log is in sight. Appended text is indexed at once, but scroll bars and painting wait for the
 * frame timer, so a burst of appends shares one showFrame(). The vertical bar counts lines, not
 * pixels. While following_ is set the view stays at the end; onScrolled() switches it when the
 * user scrolls, and adjusting_ marks the view's own moves of the bar so they are not taken for the
 * user's.
 */
#include "LogView.h"

#include "LogStyle.h"

#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

QFont defaultLogFont() {
    QFont font = resolveFont(std::nullopt);
    // resolveFont() sets no size when it gets no spec, so the size comes from the message font.
    font.setPointSizeF(LogStyle::messageFont().pointSize);
    return font;
}

}  // namespace

LogView::LogView(LogTextStore* store, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store), defaultFont_(defaultLogFont()) {
    store_->addLayoutManager(this);
    connect(store_, &LogTextStore::textAppended, this, &LogView::onAppended);
    connect(store_, &LogTextStore::textRemoved, this, &LogView::onRemoved);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogView::onScrolled);
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &LogView::showFrame);

    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    lineStarts_.assign(1, 0);
    index(0, store_->length());  // what the store holds already
}

// Calls into the store, which must therefore outlive the view.
LogView::~LogView() { store_->removeLayoutManager(this); }

DrawFont& LogView::fontOf(int style) {
    if (fonts_.size() <= std::size_t(style)) fonts_.resize(style + 1);
    std::unique_ptr<DrawFont>& font = fonts_[style];
    // Made when a style is first met. Held by pointer, the fonts stay where they are when the
    // vector grows, so references to them stay good.
    if (!font) {
        const auto& spec = store_->style(style).font;
        font = std::make_unique<DrawFont>(spec ? resolveFont(spec) : defaultFont_.font());
    }
    return *font;
}

void LogView::onAppended(qsizetype start, qsizetype length) {
    const qsizetype before = lineCount();
    index(start, start + length);
    // Counts what arrives out of sight; showFrame() announces the sum.
    if (!following_) linesBelow_ += lineCount() - before;
    scheduleFrame();
}

void LogView::onRemoved(qsizetype, qsizetype) {
    // Starts after the hole have moved and the widest line may be gone, so the index is built
    // again from nothing.
    lineStarts_.assign(1, 0);
    widest_ = pendingWidth_ = 0;
    index(0, store_->length());
    anchor_ = std::min(anchor_, store_->length());
    caret_ = std::min(caret_, store_->length());
    setFollowing(true);  // nothing is left to hold on to
}

// Records line starts and the widest line for [start, end) of the text.
void LogView::index(qsizetype start, qsizetype end) {
    const QStringView text = store_->text();
    const auto& runs = store_->runs();
    if (start >= end || runs.empty()) return;
    // Appends land in the last run; only a re-index needs the search.
    std::size_t r = start >= runs.back().start ? runs.size() - 1 : store_->runIndexAt(start);
    for (; r < runs.size() && runs[r].start < end; ++r) {
        DrawFont& font = fontOf(runs[r].style);
        qsizetype a = std::max(start, qsizetype(runs[r].start));
        const qsizetype b = std::min(end, store_->runEnd(r));
        while (a < b) {
            const qsizetype nl = text.sliced(a, b - a).indexOf(u'\n');
            const qsizetype stop = nl < 0 ? b : a + nl;
            // A line may span several runs or appends, so its width adds up until its line feed
            // comes: pieces of 40 and 100 make a line of 140.
            pendingWidth_ += font.estimate(text.sliced(a, stop - a));
            if (nl < 0) break;
            widest_ = std::max(widest_, pendingWidth_);
            pendingWidth_ = 0;
            // The next line starts after the line feed: in "ab\ncd" it is at 2 and the new start
            // is 3.
            lineStarts_.push_back(stop + 1);
            a = stop + 1;
        }
    }
}

void LogView::scrollRangeToVisible(qsizetype location, qsizetype) {
    // A place at or past the end is a wish to see the newest text. It is met with the next frame,
    // and only while following, so a reader further up is not pulled away.
    if (location >= store_->length()) {
        if (!following_) return;
        scrollToEndPending_ = true;
        scheduleFrame();
    } else {
        // Lines added since the last frame are not in the bar's range yet, and the jump may go to
        // one of them.
        updateScrollBars();
        scrollToLine(lineOf(location));
    }
}

void LogView::scheduleFrame() {
    // A running timer is not restarted, or a steady stream of appends would put the frame off
    // again and again.
    if (!frame_.isActive()) frame_.start();
}

void LogView::showFrame() {
    // The range must grow first, so that maximum() below takes in the new lines.
    updateScrollBars();
    if (scrollToEndPending_) {
        scrollToEndPending_ = false;
        // Checked again because the user may have scrolled up since the frame was asked for.
        if (following_) {
            adjusting_ = true;
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            adjusting_ = false;
        }
    }
    if (linesBelow_ != shownLinesBelow_) Q_EMIT linesBelowChanged(shownLinesBelow_ = linesBelow_);
    viewport()->update();
    Q_EMIT frameShown();
}

int LogView::lineHeight(qsizetype line) {
    const qsizetype from = lineStarts_[line], to = lineEnd(line);
    if (from >= to) return defaultFont_.height();
    int ascent = 0, descent = 0;
    const auto& runs = store_->runs();
    for (std::size_t r = store_->runIndexAt(from); r < runs.size() && runs[r].start < to; ++r) {
        const DrawFont& font = fontOf(runs[r].style);
        ascent = std::max(ascent, font.ascent());
        // Ascent and descent are maximised apart, as the runs share a baseline: 12 + 3 beside 10 +
        // 5 needs 17, though each font is 15 high.
        descent = std::max(descent, font.height() - font.ascent());
    }
    return ascent + descent;
}

void LogView::updateScrollBars() {
    adjusting_ = true;
    const int height = viewport()->height();
    qsizetype fit = 0;
    // Lines differ in height, so those that fit are counted back from the last one. It stops when
    // the viewport is full, which keeps the cost independent of the log's length.
    for (int used = 0; fit < lineCount(); ++fit) {
        used += lineHeight(lineCount() - 1 - fit);
        if (used > height) break;
    }
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(int(std::max<qsizetype>(1, fit)));
    v->setSingleStep(1);
    // The value is the top line: with 100 lines of which the last 20 fit, the range ends at 80. If
    // not even one fits, the page counts as one line.
    v->setRange(0, int(std::max<qsizetype>(0, lineCount() - std::max<qsizetype>(1, fit))));
    QScrollBar* h = horizontalScrollBar();
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, defaultFont_.metrics().horizontalAdvance(QLatin1Char('M'))));
    h->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    adjusting_ = false;
}

void LogView::onScrolled(int value) {
    if (adjusting_) return;
    const bool atEnd = value >= verticalScrollBar()->maximum();
    if (atEnd != following_) setFollowing(atEnd);
}

void LogView::setFollowing(bool follow) {
    const bool changed = follow != following_;
    following_ = follow;
    // Runs even when already following, which resizeEvent() uses to return to the end.
    if (follow) {
        updateScrollBars();
        // updateScrollBars() has cleared the flag on its way out, so it is set again.
        adjusting_ = true;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        adjusting_ = false;
        linesBelow_ = 0;
        if (shownLinesBelow_ != 0) Q_EMIT linesBelowChanged(shownLinesBelow_ = 0);
        viewport()->update();
    }
    if (changed) Q_EMIT followingChanged(following_);
}

void LogView::scrollToLine(qsizetype line) {
    QScrollBar* v = verticalScrollBar();
    if (line < v->value() || line >= v->value() + v->pageStep())
        v->setValue(int(std::max<qsizetype>(0, line - v->pageStep() / 2)));
    viewport()->update();
}

qsizetype LogView::lineOf(qsizetype position) const {
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
    return std::max<qsizetype>(0, (it - lineStarts_.begin()) - 1);
}

qsizetype LogView::lineEnd(qsizetype line) const {
    // Leaves out the line feed; the last line has none and ends with the text.
    return line + 1 < lineCount() ? lineStarts_[line + 1] - 1 : store_->length();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // The new height moved the bar's maximum, so the end has to be sought again.
    if (following_) setFollowing(true);
}

// The bars' steps are not all pixels, so everything is painted again instead of being shifted.
void LogView::scrollContentsBy(int, int) { viewport()->update(); }

void LogView::setFind(const LogFind* find) {
    find_ = find;
    viewport()->update();
}
