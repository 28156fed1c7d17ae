#include "WindowProgram.h"

#include "CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Shown texts, translated (Language.h).
struct WindowProgramText {
    Q_DECLARE_TR_FUNCTIONS(WindowProgram)
};

const QString kProgram = QStringLiteral(PELKO_WINDOW_PROGRAM);

// A path from the installed layout (PELKO_*_FROM_*), relative to the running program.
QString installed(const char* relative, const QString& file = {}) {
    const QDir folder(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(folder.filePath(QString::fromUtf8(relative)) +
                           (file.isEmpty() ? QString() : u'/' + file));
}

bool isProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void sayCannotOpen(const QString& reason) {
    std::fprintf(stderr, "pelko: %s\n",
                 qUtf8Printable(WindowProgramText::tr("cannot open the window: %1").arg(reason)));
}

}  // namespace

QString WindowProgram::path() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kProgram);
    if (isProgram(beside)) return beside;
    const QString laidOut = installed(PELKO_WINDOW_FROM_BIN, kProgram);
    return isProgram(laidOut) ? laidOut : QString();
}

int WindowProgram::exec(char** argv) {
    const QString program = path();
    if (program.isEmpty()) {
        sayCannotOpen(WindowProgramText::tr("%1 was not found beside pelko nor in %2")
                          .arg(kProgram, installed(PELKO_WINDOW_FROM_BIN)));
        return cli::kExitFailure;  // a helper program missing
    }
    std::fflush(nullptr);
    ::execv(QFile::encodeName(program).constData(), argv);
    const int error = errno;
    sayCannotOpen(QStringLiteral("%1: %2").arg(program,
                                               QString::fromLocal8Bit(std::strerror(error))));
    return cli::kExitFailure;  // a helper program missing
}

QString WindowProgram::consoleFolder() {
    const QString own = QCoreApplication::applicationDirPath();
    const bool installedWindow =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName() == kProgram &&
        !isProgram(QDir(own).filePath(QStringLiteral("pelko")));
    return installedWindow ? installed(PELKO_BIN_FROM_WINDOW) : own;
}
