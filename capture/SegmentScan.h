#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// One pass over a message's bytes that finds where it ends and answers the reader's
// cheap questions at once, so a message is walked once instead of once per question.
namespace SegmentScan {

struct Result {
    bool ascii = true;         // no byte of 0x80 or above: valid UTF-8 without a closer look
    std::size_t nonAsciiAt = 0;  // where the first such byte stands, when there is one
    bool backslash = false;    // an escape may start here
    bool mayHoldImage = false;  // "x" and "y" stand where "libxpc.dylib" has them
};

struct Segment {
    std::size_t length = 0;  // up to the first NUL, or all of the text
    Result result;           // of those bytes
};

// The message at the start of `text`, which ends at its first NUL.
Segment scanSegment(std::string_view text);

// The same without the wider vector instructions that scanSegment picks when the CPU has
// them; what runs on a CPU without them.
Segment scanSegmentBaseline(std::string_view text);

// Every variant of scanSegment this CPU runs, widest first, so that tests hold each to
// the same answers.
std::vector<Segment (*)(std::string_view)> scanSegmentVariants();

// The answers for all of `text`, which holds no NUL.
inline Result scan(std::string_view text) { return scanSegment(text).result; }

// Whether `text` holds "libxpc.dylib".
bool containsIgnoredImage(std::string_view text);

}  // namespace SegmentScan
