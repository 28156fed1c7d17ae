#include "LogFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

const QString& monospaceFamily(const QString& wanted) {
    static const QString menlo = QStringLiteral("Menlo");
    static const QString fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    static const bool hasMenlo = QFontDatabase::families().contains(menlo);
    return wanted == menlo && !hasMenlo ? fallback : wanted;
}

}  // namespace

QFont resolveFont(const std::optional<FontSpec>& spec) {
    if (!spec) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font = spec->family.isEmpty() ? QGuiApplication::font()
                                        : QFont(monospaceFamily(spec->family));
    font.setPointSizeF(spec->pointSize);
    font.setBold(spec->bold);
    return font;
}
