#pragma once

#include "StyledSegment.h"

#include <QList>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

// The log view's text store: all text in one buffer, with a run table that gives each
// appended segment its style. Styles are kept once each, so a shown line costs its text
// and a few run entries. Lengths and positions are UTF-16 code units.
//
// Lives on the main thread. Layout managers are the objects that lay the text out
// (the window's view, the terminal renderer); they register so the store can answer
// whether any exists, and follow the signals.
class LogTextStore : public QObject {
    Q_OBJECT
public:
    // Eight bytes a run: a shown line has three or four of them.
    struct Run {
        qint64 start : 48;
        qint64 style : 16;  // index into styles()
    };
    static constexpr int kMaxStyles = 1 << 15;

    using QObject::QObject;

    qsizetype length() const { return text_.size(); }
    QStringView text() const { return text_; }

    void append(const StyledSegment& segment);
    // The same for a segment whose text is `pieces` one after the other, without
    // building that text first.
    void append(std::initializer_list<QStringView> pieces, const TextStyle& style);
    void append(std::span<const QStringView> pieces, const TextStyle& style);
    // Removes [start, start + length) clipped to the text; the rest keeps its style.
    void deleteCharacters(qsizetype start, qsizetype length);

    const std::vector<Run>& runs() const { return runs_; }
    // A run's style as the view draws it.
    const ShownStyle& style(int index) const { return shown_[index]; }
    // End of run `index`: the next run's start, or the text's length.
    qsizetype runEnd(std::size_t index) const;
    // The run holding position `pos` (0 <= pos < length()).
    std::size_t runIndexAt(qsizetype pos) const;

    const QList<QObject*>& layoutManagers() const { return layoutManagers_; }
    void addLayoutManager(QObject* layout);
    void removeLayoutManager(QObject* layout);

Q_SIGNALS:
    void textAppended(qsizetype start, qsizetype length);
    void textRemoved(qsizetype start, qsizetype length);

private:
    int styleIndex(const TextStyle& wanted);

    QString text_;
    std::vector<Run> runs_;
    std::vector<TextStyle> styles_;  // as appended, to find one again
    std::vector<ShownStyle> shown_;  // the same, as the view draws them
    QList<QObject*> layoutManagers_;
};
