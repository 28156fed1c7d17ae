#include "Fixtures.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

QString fixturesDir() {
    const QFileInfo dir(QStringLiteral(PELKO_FIXTURES_DIR));
    return dir.isDir() ? dir.absoluteFilePath() : QString();
}

QString fixturePath(const QString& relative) {
    return QDir(fixturesDir()).filePath(relative);
}

}  // namespace testsupport
