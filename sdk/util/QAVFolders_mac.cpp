#include "QAVFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace qavfolders {

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString cachesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString temporaryFolder() { return QDir::tempPath(); }

}  // namespace qavfolders
