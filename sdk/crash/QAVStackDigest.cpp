#include "QAVStackDigest.h"

#include "QAVUtils.h"

#include <QRegularExpression>

namespace qavdigest {

namespace {

// Frame number, image, address (group 1), symbol, " + ", offset.
const QRegularExpression& framePattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\d{1,2}\s{1,3}.{1,}\s{1,}(0x[0-9a-ef]{8,32})\s{1,5}.{1,}\s\+\s\d{1,})"));
    return pattern;
}

}  // namespace

QString withoutAddress(const QString& line) {
    // The search leaves out the last character, so a one-digit offset is never seen
    // and its line keeps the address.
    const QString range = line.left(qMax<qsizetype>(0, line.size() - 1));
    const QRegularExpressionMatch match = framePattern().match(range);
    if (!match.hasMatch()) return line;
    QString reduced = line;
    reduced.remove(match.capturedStart(1), match.capturedLength(1));
    return reduced;
}

QString reducedStack(const QStringList& lines, const std::optional<QString>& appName) {
    QString reduced;
    if (!appName) return reduced;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = withoutAddress(lines[i]);
        if (!appName->isEmpty() && line.contains(*appName) &&
            !line.contains(QLatin1String(" main ")))
            return line;
        reduced += line + QLatin1Char('\n');
    }
    return reduced;
}

QString stackDigest(const QString& version, const QString& build, const QString& reduced) {
    return QAVUtils::md5(version + build + reduced);
}

}  // namespace qavdigest
