#pragma once

#include <string_view>

// One pass over a message's bytes that answers the reader's cheap questions at once, so
// a message is walked once instead of once per question.
namespace SegmentScan {

struct Result {
    bool ascii = true;         // no byte of 0x80 or above: valid UTF-8 without a closer look
    bool backslash = false;    // an escape may start here
    bool mayHoldImage = false;  // "x" and "y" stand where "libxpc.dylib" has them
};

Result scan(std::string_view text);

// Whether `text` holds "libxpc.dylib".
bool containsIgnoredImage(std::string_view text);

}  // namespace SegmentScan
