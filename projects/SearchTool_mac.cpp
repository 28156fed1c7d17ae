#include "SearchTool.h"

QString searchToolPath() {
    return QStringLiteral("/usr/bin/mdfind");
}
