#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The message pattern of the relay stream, matched over UTF-8 bytes:
//
//   ([A-z]{3} {1,2}[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2}) ([^ ]+) ([^\[]+)\[[0-9]{1,8}\] <([^>]+)>: (.+)$
//
// with ICU's semantics and "." matching line terminators (UREGEX_DOTALL), searched
// unanchored over the whole input, which is the searched range. Every character the
// pattern names is ASCII and no byte of a multi-byte UTF-8 sequence is, so matching
// the bytes of valid UTF-8 finds the same groups as ICU does on its UTF-16 text.
//
// The pattern leaves no choice once a start is fixed: each group is the longest run up
// to its delimiter, so a start either matches in one pass or fails. The search tries
// starts left to right and remembers where each delimiter was last found, so a long
// message costs linear time, not quadratic.
namespace MessagePattern {

inline constexpr std::string_view kSource =
    "([A-z]{3} {1,2}[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2}) ([^ ]+) ([^\\[]+)\\[[0-9]{1,8}\\] "
    "<([^>]+)>: (.+)$";

struct Group {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The five groups of the leftmost match, as byte ranges of `text`.
struct Match {
    Group groups[5];
};

std::optional<Match> search(std::string_view text);

}  // namespace MessagePattern
