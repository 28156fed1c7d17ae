#pragma once

#include "TextStyle.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>

#include <vector>

// Resolves the log's font values to installed fonts: "Menlo" where it is installed,
// else the system's fixed-pitch family; an empty family is the bold system font's.
// Needs a GUI application.
QFont resolveFont(const std::optional<FontSpec>& spec);

// The text as the view draws it: control characters in the "\xHH" form the terminal
// writes, a tab as four spaces. Widths of a prefix are widths of its shown text, so
// positions stay those of the store.
QString shownText(QStringView text);

// One resolved font as the log view draws with it, and the advance of a piece of text
// in it. Main thread only.
class DrawFont {
public:
    explicit DrawFont(QFont font);

    const QFont& font() const { return font_; }
    const QFontMetrics& metrics() const { return metrics_; }
    int height() const { return metrics_.height(); }
    int ascent() const { return metrics_.ascent(); }
    // Exact advance of `text` as drawn.
    int advance(QStringView text) const;
    // A quick advance for indexing a long log: text in a fixed-pitch font is counted by
    // cells, short pieces in other fonts are measured once each. Wide glyphs and control
    // characters count short; the view widens its range when it draws them.
    int estimate(QStringView text);

private:
    // Measured pieces by hash, one each: a process label is found without a copy.
    static constexpr std::size_t kCachedPieces = 1024;
    struct Measured {
        QString text;
        int width = 0;
    };

    QFont font_;
    QFontMetrics metrics_;
    qreal cell_ = 0;  // 0 when ASCII characters differ in width
    std::vector<Measured> measured_;  // process labels and other short pieces
};
