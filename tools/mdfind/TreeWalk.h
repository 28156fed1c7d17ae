#pragma once

#include "Query.h"

#include <functional>
#include <string>

using FoundPath = std::function<void(const std::string& path)>;

// Walks the tree below `root` (an absolute folder path; a symbolic link there is
// followed, none below it), visiting each folder's entries sorted by name, and hands
// every entry whose name matches `query` to `found`, as it goes. A matching folder is not
// entered; folders that cannot be read are skipped. False when `root` itself cannot be
// opened as a folder (errno says why).
bool walkTree(const std::string& root, const Query& query, const FoundPath& found);
