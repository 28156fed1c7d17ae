#pragma once

#include "LogTextStore.h"
#include "TextView.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QTimer>

#include <vector>

// The log view: draws a LogTextStore line by line, touching only the visible lines, so
// it stays fast however long the log grows. Every line has the same height. Appends and
// scrolls are gathered and shown at most once per frame. Offers selection with the
// mouse and keyboard, Copy, Select All and find. Lives on the main thread.
class LogView : public QAbstractScrollArea, public TextView {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit LogView(LogTextStore* store, QWidget* parent = nullptr);
    ~LogView() override;

    LogTextStore* textStorage() override { return store_; }
    void scrollRangeToVisible(qsizetype location, qsizetype length) override;

    qsizetype lineCount() const { return qsizetype(lineStarts_.size()); }
    int lineHeight() const { return lineHeight_; }
    // The selection as [start, end) of the store's text; empty when start == end.
    qsizetype selectionStart() const { return std::min(anchor_, caret_); }
    qsizetype selectionEnd() const { return std::max(anchor_, caret_); }
    QString selectedText() const;

public Q_SLOTS:
    void copy();
    void selectAll();
    // Selects the next match of `text` after the selection (wrapping), case-insensitive,
    // and scrolls to it. False when there is none.
    bool findNext(const QString& text);

Q_SIGNALS:
    // A frame of gathered appends and scrolls was shown.
    void frameShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onAppended(qsizetype start, qsizetype length);
    void onRemoved(qsizetype start, qsizetype length);
    void scheduleFrame();
    void showFrame();
    void updateScrollBars();
    void scrollToLine(qsizetype line);
    qsizetype lineOf(qsizetype position) const;
    qsizetype lineEnd(qsizetype line) const;  // position of its line feed, or the text's end
    qsizetype positionAt(const QPoint& point) const;
    int xOf(qsizetype position) const;
    const QFont& fontOf(int style);
    void setSelection(qsizetype anchor, qsizetype caret);

    LogTextStore* store_;
    std::vector<qsizetype> lineStarts_;
    qsizetype longestLine_ = 0;  // in code units, for the horizontal range
    std::vector<QFont> fonts_;   // by style index, resolved on first use
    QFont defaultFont_;
    int lineHeight_ = 0;
    int ascent_ = 0;
    int charWidth_ = 0;
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    bool scrollToEndPending_ = false;
    bool atEnd_ = true;
    QTimer frame_;
};
