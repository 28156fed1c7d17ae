#include "QAVFolders.h"

#include <QDir>
#include <QStandardPaths>

// Linux has no documents search for application data; the XDG data home stands in.
namespace qavfolders {

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString cachesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString temporaryFolder() { return QDir::tempPath(); }

}  // namespace qavfolders
