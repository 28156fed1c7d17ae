#include "VisDecode.h"

#include <gtest/gtest.h>

namespace {

struct VisCase {
    const char* escaped;
    std::string decoded;
};

const VisCase kCases[] = {
    {"plain text", "plain text"},
    {"\\M-d\\M-=\\M- ", "\xe4\xbd\xa0"},  // 你
    {"\\M^@\\M^_", "\x80\x9f"},
    {"\\M^?", "\xff"},
    {"\\240\\377", "\xa0\xff"},
    {"\\134 and \\\\", "\\ and \\"},
    {"\\101", "A"},
    // Control characters stay escaped: no raw control byte is made.
    {"\\^G\\^[", "\\^G\\^["},
    {"\\033\\000\\177", "\\033\\000\\177"},
    // Not escapes: left as they are.
    {"\\n \\t \\M \\M^ \\400 \\12 \\M-", "\\n \\t \\M \\M^ \\400 \\12 \\M-"},
    {"trailing \\", "trailing \\"},
};

TEST(VisDecode, DecodesTheRelayEscapes) {
    for (const VisCase& c : kCases) EXPECT_EQ(VisDecode::decode(c.escaped), c.decoded) << c.escaped;
}

}  // namespace
