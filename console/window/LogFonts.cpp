/*
 * Resolves font values and measures text as the view draws it. A DrawFont finds out once, through
 * asciiCell(), whether its font has equal cells. advance() then measures the result of
 * shownText(), while estimate() counts cells where it can and otherwise falls back on advance(),
 * remembering short pieces.
 */
#include "LogFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>

namespace {

constexpr char kTab[] = "    ";
constexpr qsizetype kShortPiece = 64;

QString fixedPitchFamily() {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return QFontInfo(fixed).family();
}

// Only Menlo is replaced when missing; other names pass unchanged. The statics are filled on the
// first call, so the GUI application must exist by then, and fonts installed later are not
// noticed.
const QString& monospaceFamily(const QString& wanted) {
    static const QString menlo = QStringLiteral("Menlo");
    static const QString fallback = fixedPitchFamily();
    static const bool hasMenlo = QFontDatabase::families().contains(menlo);
    return wanted == menlo && !hasMenlo ? fallback : wanted;
}

// The width of every ASCII cell, or 0 when they differ. fontconfig does not mark every
// monospace font as one (Noto Sans Mono is not), so the advances decide.
qreal asciiCell(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    if (QFontInfo(font).fixedPitch()) return cell;
    for (char c = ' '; c < 0x7F; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) != cell) return 0;
    return cell;
}

// As the terminal escapes them: C0 but line feed and tab, DEL, C1.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F);
}

}  // namespace

QFont resolveFont(const std::optional<FontSpec>& spec) {
    // No point size is set here, so a caller that wants a certain size sets it afterwards.
    if (!spec) return QFont(monospaceFamily(QStringLiteral("Menlo")));
    QFont font = spec->family.isEmpty() ? QGuiApplication::font()
                                        : QFont(monospaceFamily(spec->family));
    font.setPointSizeF(spec->pointSize);
    font.setBold(spec->bold);
    return font;
}

QString shownText(QStringView text) {
    // Text without tabs or control characters is the quick case, returned whole without going
    // through the loop below.
    qsizetype clean = 0;
    while (clean < text.size() && !isControl(text[clean]) && text[clean] != u'\t') ++clean;
    if (clean == text.size()) return text.toString();
    QString shown = text.first(clean).toString();
    for (QChar c : text.sliced(clean)) {
        // Two digits at least: 0x07 becomes "\x07" and 0x1B becomes "\x1B".
        if (c == u'\t') shown += QLatin1String(kTab);
        else if (isControl(c)) shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else shown += c;
    }
    return shown;
}

// metrics_ and cell_ are made from font_, so font_ must stay declared before them.
DrawFont::DrawFont(QFont font) : font_(std::move(font)), metrics_(font_), cell_(asciiCell(font_)) {}

int DrawFont::advance(QStringView text) const { return metrics_.horizontalAdvance(shownText(text)); }

int DrawFont::estimate(QStringView text) {
    if (text.isEmpty()) return 0;
    // Rounded up: 7 characters of 7.2 give 50.4, counted as 51.
    if (cell_ > 0) return int(std::ceil(cell_ * text.size()));
    if (text.size() > kShortPiece) return advance(text);
    if (measured_.empty()) measured_.resize(kCachedPieces);
    Measured& slot = measured_[qHash(text) % kCachedPieces];
    // Two texts may share a slot. Comparing the text keeps one from getting the other's width; the
    // newer one takes the slot.
    if (slot.text != text) slot = {text.toString(), advance(text)};
    return slot.width;
}
