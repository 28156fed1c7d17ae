#include "SearchTool.h"

#include "ProjectsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString runningProgramDir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

QString findSearchTool(const QString& programDir, const QString& pathVariable) {
    const QString name = QString::fromLatin1(kSearchToolName);
    if (!programDir.isEmpty()) {
        const QString beside = QDir(programDir).filePath(name);
        if (isExecutableFile(beside)) return beside;
    }
    for (const QString& dir : pathVariable.split(u':', Qt::SkipEmptyParts)) {
        const QString candidate = QDir(dir).filePath(name);
        if (isExecutableFile(candidate)) return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

QString searchToolPath() {
    const QString found =
        findSearchTool(runningProgramDir(), qEnvironmentVariable("PATH"));
    if (found.isEmpty())
        qCWarning(lcProjects, "%s was found neither beside this program nor on PATH",
                  kSearchToolName);
    return found;
}
