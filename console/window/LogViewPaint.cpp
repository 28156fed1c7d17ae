// The log view's drawing: a line's styled pieces, their backgrounds, the selection, the
// find highlights, the text and the caret.
#include "LogView.h"

#include "LogFind.h"

#include <QPainter>
#include <QScrollBar>

namespace {

// Find highlights: every match, and the current one stronger.
const QColor kMatchColour(255, 235, 59);
const QColor kCurrentMatchColour(255, 152, 0);
const QColor kCurrentMatchEdge(120, 60, 0);
// Below 255, so that a piece's own background still shows through the selection.
constexpr int kSelectionAlpha = 110;

}  // namespace

// Cuts the style runs to the line and sets the pieces side by side. A line [100, 150) over runs
// [90, 120) and [120, 200) gives [100, 120) and [120, 150). An empty line gives no pieces, which
// callers must allow for.
std::vector<LogView::Piece> LogView::layLine(qsizetype line) {
    std::vector<Piece> pieces;
    const qsizetype from = lineStarts_[line], to = lineEnd(line);
    if (from >= to) return pieces;
    const QStringView text = store_->text();
    const auto& runs = store_->runs();
    // Subtracting the scroll offset puts x in viewport coordinates, so it can be negative for a
    // line scrolled to the right.
    int x = kMargin - horizontalScrollBar()->value();
    for (std::size_t r = store_->runIndexAt(from); r < runs.size() && runs[r].start < to; ++r) {
        const qsizetype a = std::max(from, qsizetype(runs[r].start));
        const qsizetype b = std::min(to, store_->runEnd(r));
        if (a >= b) continue;
        const DrawFont& font = fontOf(runs[r].style);
        const int width = font.advance(text.sliced(a, b - a));
        pieces.push_back({a, b, int(runs[r].style), &font, x, width});
        x += width;
    }
    // The estimate may fall short for glyphs from fallback fonts: the range grows.
    const int width = x + horizontalScrollBar()->value() - kMargin;
    if (width > widest_) {
        widest_ = width;
        // Deferred to the event loop because this can run in the middle of a paint, where changing
        // the scroll bars could move the view being drawn.
        QTimer::singleShot(0, this, &LogView::updateScrollBars);
    }
    return pieces;
}

// Draws each piece in layers: style background, selection, find highlights, text, caret. The order
// matters, since a later layer covers or tints the earlier ones.
void LogView::paintLine(QPainter& painter, qsizetype line, int y, int height) {
    const QStringView text = store_->text();
    const qsizetype selStart = selectionStart(), selEnd = selectionEnd();
    const std::vector<Piece> pieces = layLine(line);
    int ascent = 0;
    // The tallest ascent sets one baseline for the line, so pieces in different fonts sit level.
    for (const Piece& piece : pieces) ascent = std::max(ascent, piece.font->ascent());
    auto xAt = [&](const Piece& piece, qsizetype pos) {
        return piece.x + piece.font->advance(text.sliced(piece.from, pos - piece.from));
    };
    for (const Piece& piece : pieces) {
        const ShownStyle& s = store_->style(piece.style);
        if (s.background && s.background->alpha() > 0)
            painter.fillRect(piece.x, y, piece.width, height, *s.background);
        // Both ranges are half-open, so a selection that ends where the piece begins does not
        // touch it. An empty selection inside the piece passes the test but fills a rectangle of
        // zero width.
        if (selStart < piece.to && selEnd > piece.from) {
            const int x0 = xAt(piece, std::max(selStart, piece.from));
            const int x1 = xAt(piece, std::min(selEnd, piece.to));
            QColor overlay = palette().color(QPalette::Highlight);
            overlay.setAlpha(kSelectionAlpha);
            painter.fillRect(x0, y, x1 - x0, height, overlay);
        }
        QRegion matched;
        if (find_) {
            // A match may run across several pieces, so each piece clamps it to its own range and
            // paints just that part.
            find_->matchesIn(piece.from, piece.to, [&](qsizetype start, qsizetype end, bool current) {
                // A QRect built from two corners includes both, hence the - 1: a match from x = 10
                // to 30 covers pixels 10 to 29.
                const QRect box(QPoint(xAt(piece, std::max(start, piece.from)), y),
                                QPoint(xAt(piece, std::min(end, piece.to)) - 1, y + height - 1));
                painter.fillRect(box, current ? kCurrentMatchColour : kMatchColour);
                if (current) {
                    painter.setPen(kCurrentMatchEdge);
                    // A one-pixel outline reaches one pixel beyond the rectangle's width and
                    // height, so the box is shrunk to keep the edge inside the highlight.
                    painter.drawRect(box.adjusted(0, 0, -1, -1));
                }
                matched += box;
            });
        }
        const QString shown = shownText(text.sliced(piece.from, piece.to - piece.from));
        painter.setFont(piece.font->font());
        painter.setPen(s.foreground ? *s.foreground : QColor(Qt::black));
        painter.drawText(piece.x, y + ascent, shown);
        if (!matched.isEmpty()) {
            // Light text would not stand out on the highlight: matches read black.
            painter.save();
            // The text is drawn a second time, clipped to the highlights. The save and restore
            // around it keep the clip from cutting off the caret and the pieces that follow.
            painter.setClipRegion(matched);
            painter.setPen(Qt::black);
            painter.drawText(piece.x, y + ascent, shown);
            painter.restore();
        }
        // A caret on the border between two pieces belongs to the later one, so it is drawn once.
        if (hasFocus() && caret_ >= piece.from && caret_ < piece.to)
            painter.fillRect(xAt(piece, caret_), y, 1, height, Qt::black);
    }
    // No piece contains the line's end position, so the caret there is drawn separately. On an
    // empty line it stands at the left margin.
    if (hasFocus() && caret_ == lineEnd(line)) {
        const int x = pieces.empty() ? kMargin - horizontalScrollBar()->value()
                                     : pieces.back().x + pieces.back().width;
        painter.fillRect(x, y, 1, height, Qt::black);
    }
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int bottom = viewport()->height();
    int y = 0;
    // The scroll bar counts lines, not pixels, so the top line starts at y = 0. The last line
    // drawn may be cut off by the lower edge.
    for (qsizetype line = verticalScrollBar()->value(); line < lineCount() && y < bottom; ++line) {
        const int height = lineHeight(line);
        paintLine(painter, line, y, height);
        y += height;
    }
}

