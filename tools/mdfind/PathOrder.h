#pragma once

#include <string>
#include <string_view>

// The order of a depth-first walk that visits each folder's entries sorted by name
// (bytes): a folder comes before what it holds, and "a/x" before "a.b". Both back ends
// print in this order, so their outputs agree.
bool walkOrderLess(std::string_view a, std::string_view b);

// `path` with repeated slashes folded and trailing ones dropped, made absolute against
// the current folder; ".." is kept as written.
std::string absolutePath(std::string_view path);
