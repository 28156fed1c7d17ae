#include "LogView.h"

#include "LogFonts.h"
#include "LogStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

constexpr int kMargin = 4;

}  // namespace

LogView::LogView(LogTextStore* store, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store) {
    store_->addLayoutManager(this);
    connect(store_, &LogTextStore::textAppended, this, &LogView::onAppended);
    connect(store_, &LogTextStore::textRemoved, this, &LogView::onRemoved);
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &LogView::showFrame);

    defaultFont_ = resolveFont(std::nullopt);
    defaultFont_.setPointSizeF(LogStyle::messageFont().pointSize);
    for (const QFont& font : {defaultFont_, resolveFont(LogStyle::messageFont()),
                              resolveFont(LogStyle::separatorFont()),
                              resolveFont(LogStyle::processFont())}) {
        const QFontMetrics metrics(font);
        lineHeight_ = std::max(lineHeight_, metrics.height());
        ascent_ = std::max(ascent_, metrics.ascent());
    }
    charWidth_ = QFontMetrics(resolveFont(LogStyle::messageFont())).horizontalAdvance(QLatin1Char('M'));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    onRemoved(0, 0);  // index what the store holds already
}

LogView::~LogView() { store_->removeLayoutManager(this); }

void LogView::onAppended(qsizetype start, qsizetype length) {
    const QStringView text = store_->text();
    const qsizetype end = start + length;
    for (qsizetype at = start; at < end;) {
        const qsizetype nl = text.sliced(at, end - at).indexOf(u'\n');
        if (nl < 0) break;
        const qsizetype lineFeed = at + nl;
        longestLine_ = std::max(longestLine_, lineFeed - lineStarts_.back());
        lineStarts_.push_back(lineFeed + 1);
        at = lineFeed + 1;
    }
    scheduleFrame();
}

void LogView::onRemoved(qsizetype, qsizetype) {
    lineStarts_.assign(1, 0);
    longestLine_ = 0;
    onAppended(0, store_->length());
    anchor_ = std::min(anchor_, store_->length());
    caret_ = std::min(caret_, store_->length());
}

void LogView::scrollRangeToVisible(qsizetype location, qsizetype) {
    if (location >= store_->length()) {
        scrollToEndPending_ = true;
        scheduleFrame();
    } else {
        updateScrollBars();
        scrollToLine(lineOf(location));
    }
}

void LogView::scheduleFrame() {
    if (!frame_.isActive()) frame_.start();
}

void LogView::showFrame() {
    updateScrollBars();
    if (scrollToEndPending_) {
        scrollToEndPending_ = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
    Q_EMIT frameShown();
}

void LogView::updateScrollBars() {
    const int visible = std::max(1, viewport()->height() / std::max(1, lineHeight_));
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(visible);
    v->setSingleStep(1);
    v->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    QScrollBar* h = horizontalScrollBar();
    // Estimated at one monospaced cell a code unit: measuring every line would cost the
    // whole log a layout.
    const qsizetype width = longestLine_ * charWidth_ + 2 * kMargin;
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth_);
    h->setRange(0, int(std::clamp<qsizetype>(width - viewport()->width(), 0, INT_MAX)));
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
    return line + 1 < lineCount() ? lineStarts_[line + 1] - 1 : store_->length();
}

const QFont& LogView::fontOf(int style) {
    if (fonts_.size() <= std::size_t(style)) fonts_.resize(style + 1);
    QFont& font = fonts_[style];
    if (font.family().isEmpty()) {
        const auto& spec = store_->style(style).font;
        font = spec ? resolveFont(spec) : defaultFont_;
    }
    return font;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QStringView text = store_->text();
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype last = std::min(lineCount(), first + viewport()->height() / lineHeight_ + 2);
    const QColor selection = palette().color(QPalette::Highlight);
    const qsizetype selStart = selectionStart(), selEnd = selectionEnd();
    for (qsizetype line = first; line < last; ++line) {
        const int y = int(line - first) * lineHeight_;
        const qsizetype from = lineStarts_[line], to = lineEnd(line);
        int x = kMargin - horizontalScrollBar()->value();
        for (std::size_t r = from < store_->length() ? store_->runIndexAt(from) : store_->runs().size();
             r < store_->runs().size() && store_->runs()[r].start < to; ++r) {
            const qsizetype a = std::max(from, store_->runs()[r].start);
            const qsizetype b = std::min(to, store_->runEnd(r));
            if (a >= b) continue;
            const QStringView piece = text.sliced(a, b - a);
            const int style = store_->runs()[r].style;
            const QFont& font = fontOf(style);
            const QFontMetrics metrics(font);
            const int width = metrics.horizontalAdvance(piece.toString());
            const LogTextStore::TextStyle& s = store_->style(style);
            if (s.background && s.background->alpha() > 0)
                painter.fillRect(x, y, width, lineHeight_, *s.background);
            painter.setFont(font);
            painter.setPen(s.foreground ? *s.foreground : QColor(Qt::black));
            painter.drawText(x, y + ascent_, piece.toString());
            if (selStart < b && selEnd > a) {
                const qsizetype sa = std::max(selStart, a), sb = std::min(selEnd, b);
                const int x0 = x + metrics.horizontalAdvance(text.sliced(a, sa - a).toString());
                const int x1 = x + metrics.horizontalAdvance(text.sliced(a, sb - a).toString());
                QColor overlay = selection;
                overlay.setAlpha(110);
                painter.fillRect(x0, y, x1 - x0, lineHeight_, overlay);
            }
            x += width;
        }
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LogView::scrollContentsBy(int, int) { viewport()->update(); }

qsizetype LogView::positionAt(const QPoint& point) const {
    const qsizetype line = std::clamp<qsizetype>(verticalScrollBar()->value() + point.y() / lineHeight_,
                                                 0, lineCount() - 1);
    const qsizetype from = lineStarts_[line], to = lineEnd(line);
    const QStringView text = store_->text();
    int x = kMargin - horizontalScrollBar()->value();
    if (from >= to) return from;
    for (std::size_t r = store_->runIndexAt(from); r < store_->runs().size() && store_->runs()[r].start < to; ++r) {
        const qsizetype a = std::max(from, store_->runs()[r].start);
        const qsizetype b = std::min(to, store_->runEnd(r));
        const QFontMetrics metrics(const_cast<LogView*>(this)->fontOf(store_->runs()[r].style));
        for (qsizetype i = a; i < b; ++i) {
            const int w = metrics.horizontalAdvance(text[i]);
            if (point.x() < x + w / 2) return i;
            x += w;
        }
    }
    return to;
}

void LogView::setSelection(qsizetype anchor, qsizetype caret) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, store_->length());
    caret_ = std::clamp<qsizetype>(caret, 0, store_->length());
    viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = positionAt(event->position().toPoint());
    setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) setSelection(anchor_, positionAt(event->position().toPoint()));
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    const qsizetype line = lineOf(positionAt(event->position().toPoint()));
    setSelection(lineStarts_[line], std::min(store_->length(), lineEnd(line) + 1));
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const qsizetype line = lineOf(caret_);
    const qsizetype column = caret_ - lineStarts_[line];
    qsizetype to = caret_;
    switch (event->key()) {
    case Qt::Key_Left: to = caret_ - 1; break;
    case Qt::Key_Right: to = caret_ + 1; break;
    case Qt::Key_Up:
        to = line > 0 ? std::min(lineStarts_[line - 1] + column, lineEnd(line - 1)) : 0;
        break;
    case Qt::Key_Down:
        to = line + 1 < lineCount() ? std::min(lineStarts_[line + 1] + column, lineEnd(line + 1))
                                    : store_->length();
        break;
    case Qt::Key_Home:
        to = event->modifiers() & Qt::ControlModifier ? 0 : lineStarts_[line];
        break;
    case Qt::Key_End:
        to = event->modifiers() & Qt::ControlModifier ? store_->length() : lineEnd(line);
        break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    setSelection(extend ? anchor_ : to, to);
    scrollToLine(lineOf(caret_));
}

QString LogView::selectedText() const {
    return store_->text().sliced(selectionStart(), selectionEnd() - selectionStart()).toString();
}

void LogView::copy() {
    if (selectionEnd() > selectionStart()) QApplication::clipboard()->setText(selectedText());
}

void LogView::selectAll() { setSelection(0, store_->length()); }

bool LogView::findNext(const QString& needle) {
    if (needle.isEmpty()) return false;
    const QStringView text = store_->text();
    qsizetype at = text.indexOf(needle, selectionEnd(), Qt::CaseInsensitive);
    if (at < 0) at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (at < 0) return false;
    setSelection(at, at + needle.size());
    updateScrollBars();
    scrollToLine(lineOf(at));
    return true;
}
