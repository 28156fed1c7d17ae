#pragma once

#include "LogFind.h"

#include <QToolBar>

class LogView;
class QLabel;
class QLineEdit;

// The find bar under the log: the text to find, "n of m", previous and next, case and
// whole-word toggles. Enter and F3 go to the next match, Shift+Enter and Shift+F3 to the
// previous one; Esc closes the bar and clears the highlight. Main thread only.
class FindBar : public QToolBar {
    Q_OBJECT
public:
    FindBar(LogView* view, LogFind* find, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QLabel* countLabel() const { return count_; }
    QAction* matchCaseAction() const { return matchCase_; }
    QAction* wholeWordsAction() const { return wholeWords_; }

public Q_SLOTS:
    // Shows the bar with the text to find selected.
    void open();
    void close();
    void findNext();
    void findPrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void showProgress();

    LogView* view_;
    LogFind* find_;
    QLineEdit* edit_;
    QLabel* count_;
    QAction* matchCase_;
    QAction* wholeWords_;
};
