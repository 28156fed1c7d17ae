#pragma once

#include "NamePattern.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A search query of the file-name form Spotlight takes: one or more terms
// kMDItemFSName=PATTERN (or ==, with the pattern optionally in double quotes followed
// by modifier letters, `c` for case-insensitive) joined by "||".
class Query {
public:
    // The query, or absent with `error` saying what is wrong with it.
    static std::optional<Query> parse(std::string_view text, std::string& error);

    // True when `name` (one path component) matches any of the terms.
    bool matches(std::string_view name) const;

    const std::vector<NamePattern>& patterns() const { return patterns_; }

private:
    std::vector<NamePattern> patterns_;
};
