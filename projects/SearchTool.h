#pragma once

#include <QString>

// The file-name search tool that `_findWithArguments:` runs: "/usr/bin/mdfind" on macOS;
// elsewhere the project's own pelko-mdfind, taken from beside the running program first,
// then from PATH. Empty when it is nowhere to be found.
QString searchToolPath();

// The name of the project's own search tool.
inline constexpr const char* kSearchToolName = "pelko-mdfind";

// Where searchToolPath() looks for pelko-mdfind: `programDir` first, then `pathVariable`
// (a PATH-style list). Empty when neither has an executable of that name.
QString findSearchTool(const QString& programDir, const QString& pathVariable);
