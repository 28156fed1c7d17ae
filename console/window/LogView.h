#pragma once

#include "LogFonts.h"
#include "LogTextStore.h"
#include "TextView.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <memory>
#include <vector>

class LogFind;

// The log view: draws a LogTextStore line by line, touching only the visible lines, so
// it stays fast however long the log grows. A line is as tall as the fonts drawn on it.
// Appends and scrolls are gathered and shown at most once per frame.
//
// It follows the end while it is at the end; once the user scrolls away it holds there
// and counts the lines that arrive below. Offers selection with the mouse and keyboard
// (mirrored to the X11 primary selection), Copy, Select All, a context menu of the
// actions added to it, and draws the matches of a LogFind. Lives on the main thread.
class LogView : public QAbstractScrollArea, public TextView {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kMargin = 4;

    explicit LogView(LogTextStore* store, QWidget* parent = nullptr);
    ~LogView() override;

    LogTextStore* textStorage() override { return store_; }
    // The end of the text is shown only while the view follows; other ranges always.
    void scrollRangeToVisible(qsizetype location, qsizetype length) override;

    qsizetype lineCount() const { return qsizetype(lineStarts_.size()); }
    // The height of line `line`: the tallest font drawn on it.
    int lineHeight(qsizetype line);
    // The pixel width of the widest line, margins included.
    int contentWidth() const { return widest_ + 2 * kMargin; }
    bool isFollowing() const { return following_; }
    // Lines that arrived below the view since it stopped following.
    qsizetype linesBelow() const { return linesBelow_; }

    // The selection as [start, end) of the store's text; empty when start == end.
    qsizetype selectionStart() const { return std::min(anchor_, caret_); }
    qsizetype selectionEnd() const { return std::max(anchor_, caret_); }
    qsizetype caret() const { return caret_; }
    QString selectedText() const;
    // Selects [start, end) and scrolls it into view.
    void selectRange(qsizetype start, qsizetype end);
    void setFind(const LogFind* find);

public Q_SLOTS:
    void copy();
    void selectAll();
    // True scrolls to the end and follows it; false holds the view where it is.
    void setFollowing(bool follow);

Q_SIGNALS:
    // A frame of gathered appends and scrolls was shown.
    void frameShown();
    void followingChanged(bool following);
    void linesBelowChanged(qsizetype count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // One styled piece of a line: [from, to) of the text, drawn at x in `font`.
    struct Piece {
        qsizetype from, to;
        int style;
        const DrawFont* font;
        int x, width;
    };

    void onAppended(qsizetype start, qsizetype length);
    void onRemoved(qsizetype start, qsizetype length);
    void index(qsizetype start, qsizetype end);
    void scheduleFrame();
    void showFrame();
    void updateScrollBars();
    void onScrolled(int value);
    void scrollToLine(qsizetype line);
    std::vector<Piece> layLine(qsizetype line);
    void paintLine(QPainter& painter, qsizetype line, int y, int height);
    qsizetype lineOf(qsizetype position) const;
    qsizetype lineEnd(qsizetype line) const;  // position of its line feed, or the text's end
    qsizetype positionAt(const QPoint& point);
    qsizetype lineAtY(int y);
    DrawFont& fontOf(int style);
    void setSelection(qsizetype anchor, qsizetype caret);
    void offerPrimarySelection() const;

    LogTextStore* store_;
    const LogFind* find_ = nullptr;
    std::vector<qsizetype> lineStarts_;
    int widest_ = 0;        // pixels, for the horizontal range
    int pendingWidth_ = 0;  // of the line not yet ended
    std::vector<std::unique_ptr<DrawFont>> fonts_;  // by style index, resolved on first use
    DrawFont defaultFont_;                          // for runs that name no font
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    bool following_ = true;
    bool adjusting_ = false;  // the view moves its own scroll bars
    bool scrollToEndPending_ = false;
    qsizetype linesBelow_ = 0;
    qsizetype shownLinesBelow_ = 0;
    QTimer frame_;
};
