#pragma once

#include "Query.h"

#include <optional>
#include <string>
#include <vector>

// Searches the system's file-name index through plocate (or locate) for the entries
// below `root` whose names match `query`, with what a walk of the tree would print:
// nothing inside a matching folder, nothing that no longer exists, in walk order.
// `database` names the index file; empty for the system's. Absent when the index cannot
// answer for `root`: no locate tool, no readable database, or nothing below `root` in it
// (a pruned or unindexed folder).
std::optional<std::vector<std::string>> searchIndex(const std::string& root, const Query& query,
                                                    const std::string& database);
