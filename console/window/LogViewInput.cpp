// The log view's input: the mouse, the keyboard, the selection and its clipboards, and
// the context menu.
#include "LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

// Walks down from the top visible line, whose number is the vertical scroll bar's value, adding up
// line heights until they pass y. With heights 15 and 20, y = 15 falls on the second line. A y
// above the viewport gives the line before the top one, so a drag past the upper edge reaches one
// line further up; a y below the text gives the last line.
qsizetype LogView::lineAtY(int y) {
    qsizetype line = verticalScrollBar()->value();
    if (y < 0) return std::max<qsizetype>(0, line - 1);
    for (int top = 0; line + 1 < lineCount(); ++line) {
        top += lineHeight(line);
        if (y < top) break;
    }
    return std::min(line, lineCount() - 1);
}

// Finds the text position nearest a viewport point, using the same pieces that painting uses, so
// clicks agree with what is drawn. Left of the text gives the line's start, right of it the
// position before the line feed.
qsizetype LogView::positionAt(const QPoint& point) {
    const qsizetype line = lineAtY(point.y());
    const QStringView text = store_->text();
    for (const Piece& piece : layLine(line)) {
        if (point.x() >= piece.x + piece.width) continue;
        int x = piece.x;
        for (qsizetype i = piece.from; i < piece.to; ++i) {
            const int w = piece.font->advance(text.sliced(i, 1));
            // The left half of a character gives the position before it, the right half the one
            // after. For a character 8 wide at x = 4, points up to 7 give i and 8 onward go on to
            // the next.
            if (point.x() < x + w / 2) return i;
            x += w;
        }
    }
    return lineEnd(line);
}

// Clamping here lets callers pass positions just outside the text, as the arrow keys do.
void LogView::setSelection(qsizetype anchor, qsizetype caret) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, store_->length());
    caret_ = std::clamp<qsizetype>(caret, 0, store_->length());
    viewport()->update();
}

// The start becomes the anchor and the end the caret, but it is the start's line that is scrolled
// to. The bars are updated first because a scroll bar clamps its value to its current range.
void LogView::selectRange(qsizetype start, qsizetype end) {
    setSelection(start, end);
    updateScrollBars();
    scrollToLine(lineOf(start));
}

// X11 convention: what the user selects is offered to a middle click elsewhere.
void LogView::offerPrimarySelection() const {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && selectionEnd() > selectionStart())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype at = positionAt(event->position().toPoint());
    // Shift keeps the old anchor, so the click extends the selection. Otherwise both ends meet
    // here, and the anchor stays put for the drag that may follow.
    setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    // Tests the buttons held down, since a move event names no single button that caused it.
    if (event->buttons() & Qt::LeftButton) setSelection(anchor_, positionAt(event->position().toPoint()));
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) offerPrimarySelection();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    const qsizetype line = lineOf(positionAt(event->position().toPoint()));
    // Takes in the line feed, so a line from 10 whose feed is at 14 selects [10, 15). The last
    // line may have no feed, hence the limit to the text's length.
    setSelection(lineStarts_[line], std::min(store_->length(), lineEnd(line) + 1));
    offerPrimarySelection();
}

// Works out a target position, then either extends the selection to it or collapses the selection
// there. Up and Down take the column from the caret each time, so after passing a line of 5
// characters, a caret that was at column 12 goes on at column 5.
void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const qsizetype line = lineOf(caret_);
    const qsizetype column = caret_ - lineStarts_[line];
    qsizetype to = caret_;
    bool follow = false;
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
    case Qt::Key_Home: to = control ? 0 : lineStarts_[line]; break;
    // End goes to the end of the log and follows it, as in other log viewers; Shift+End
    // still selects to the end of the line.
    case Qt::Key_End:
        follow = control || !extend;
        to = follow ? store_->length() : lineEnd(line);
        break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    setSelection(extend ? anchor_ : to, to);
    if (extend) offerPrimarySelection();
    if (follow) setFollowing(true);
    else scrollToLine(lineOf(caret_));
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    // With no actions added to the view there is nothing to show, so no empty menu pops up.
    if (actions().isEmpty()) return;
    QMenu menu(this);
    menu.addActions(actions());
    menu.exec(event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();  // the caret shows while the view has focus
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QString LogView::selectedText() const {
    return store_->text().sliced(selectionStart(), selectionEnd() - selectionStart()).toString();
}

void LogView::copy() {
    // An empty selection leaves the clipboard's present contents alone.
    if (selectionEnd() > selectionStart()) QApplication::clipboard()->setText(selectedText());
}

void LogView::selectAll() {
    setSelection(0, store_->length());
    offerPrimarySelection();
}
