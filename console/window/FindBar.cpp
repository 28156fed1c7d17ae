/*
 * Drives a LogFind from a tool bar and shows what it reports. Edits and toggles go through
 * restart(); LogFind answers with currentChanged, which selects the match in the view, and with
 * progress, which rewrites the count. Closing clears the search but leaves the text in the field,
 * so open() has to start it again.
 */
#include "FindBar.h"

#include "LogView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

FindBar::FindBar(LogView* view, LogFind* find, QWidget* parent)
    : QToolBar(tr("Find"), parent), view_(view), find_(find) {
    setObjectName(QStringLiteral("findBar"));
    setMovable(false);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(tr("Find in log"));
    edit_->setClearButtonEnabled(true);
    edit_->installEventFilter(this);
    addWidget(edit_);
    count_ = new QLabel(this);
    count_->setContentsMargins(6, 0, 6, 0);
    addWidget(count_);
    addAction(tr("Previous"), this, &FindBar::findPrevious);
    addAction(tr("Next"), this, &FindBar::findNext);
    matchCase_ = addAction(tr("Match Case"), this, &FindBar::restart);
    matchCase_->setCheckable(true);
    wholeWords_ = addAction(tr("Whole Words"), this, &FindBar::restart);
    wholeWords_->setCheckable(true);
    addAction(tr("Close"), this, &FindBar::close);

    // With this context Esc closes the bar only while the focus is in the bar or one of its
    // children.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::close, Qt::WidgetWithChildrenShortcut);
    connect(edit_, &QLineEdit::textChanged, this, &FindBar::restart);
    connect(find_, &LogFind::currentChanged, view_,
            [this](qsizetype start, qsizetype length) { view_->selectRange(start, start + length); });
    connect(find_, &LogFind::progress, this, &FindBar::showProgress);
    view_->setFind(find_);
}

void FindBar::open() {
    show();
    edit_->setFocus();
    edit_->selectAll();
    // A search that is still running is left alone, so opening the bar again keeps the current
    // match.
    if (!find_->isActive() && !edit_->text().isEmpty()) restart();
}

void FindBar::close() {
    hide();
    find_->clear();
    view_->setFocus();
}

void FindBar::findNext() {
    // With the bar hidden or the field empty there is nothing to step through, so the bar opens
    // instead. Text left from last time is searched again by open(), which finds its own first
    // match.
    if (!isVisible() || edit_->text().isEmpty()) return open();
    find_->next();
}

void FindBar::findPrevious() {
    if (!isVisible() || edit_->text().isEmpty()) return open();
    find_->previous();
}

// Typing searches again from the selection, so the match under it stays current.
void FindBar::restart() {
    const LogFind::Options options{matchCase_->isChecked(), wholeWords_->isChecked()};
    find_->search(edit_->text(), options, view_->selectionStart());
}

void FindBar::showProgress() {
    if (!find_->isActive()) return count_->clear();
    // No match yet is not the same as none: "No matches" has to wait until the whole log is
    // scanned.
    if (find_->count() == 0) {
        return count_->setText(find_->isCounting() ? tr("Searching…") : tr("No matches"));
    }
    // The index counts from 0, so index 2 of 7 reads "3 of 7". Both numbers can rise during the
    // scan, as matches before the origin are found last but come first in the order.
    const QString shown = tr("%1 of %2").arg(find_->currentIndex() + 1).arg(find_->count());
    count_->setText(find_->isCounting() ? shown + QStringLiteral("…") : shown);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) findPrevious();
            else findNext();
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}
