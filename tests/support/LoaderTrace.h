#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

// The dynamic loader's own trace of the files a program loads (LD_DEBUG=files), written
// into a folder of its own so that nothing the program prints mixes with it.
class LoaderTrace {
public:
    // Adds the trace to the environment a program is started with.
    void addTo(QProcessEnvironment& env) const {
        env.insert("LD_DEBUG", "files");
        env.insert("LD_DEBUG_OUTPUT", folder_.filePath("ld"));
    }

    // One line a file loaded: "file=NAME [...]; needed by ..." or "...; dynamically
    // loaded by ...".
    QStringList loads() const {
        static const QRegularExpression load(
            QStringLiteral("file=(\\S+) .*(needed by|dynamically loaded by)"));
        QStringList lines;
        for (const QString& name : QDir(folder_.path()).entryList(QDir::Files)) {
            QFile file(folder_.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            for (const QString& line : QString::fromLocal8Bit(file.readAll()).split('\n'))
                if (load.match(line).hasMatch()) lines.append(line.trimmed());
        }
        return lines;
    }

    // The loads of `library` ("libcurl"), whatever its version and folder.
    QStringList loadsOf(const char* library) const {
        return loads().filter(
            QRegularExpression(QStringLiteral("file=\\S*/?%1[-.]").arg(QLatin1String(library))));
    }

private:
    QTemporaryDir folder_;
};
