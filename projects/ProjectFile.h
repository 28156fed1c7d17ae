#pragma once

#include "OldStylePlist.h"

#include <QString>

// The project file (project.pbxproj) at `path` as a property-list tree: on macOS through
// "/usr/bin/plutil", elsewhere read directly in whichever form it is stored.
[[nodiscard]] OldStylePlistResult readProjectFile(const QString& path);
