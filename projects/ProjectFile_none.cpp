#include "ProjectFile.h"

#include "PlistFile.h"

OldStylePlistResult readProjectFile(const QString& path) {
    return readPropertyListFile(path);
}
