#include "SegmentScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catches a block-wise scan that misses what lies across a block boundary or in the tail.
TEST(SegmentScan, FindsTheImageNameAtEveryOffset) {
    for (std::size_t length : {12u, 20u, 31u, 64u, 100u}) {
        for (std::size_t at = 0; at + 12 <= length; ++at) {
            std::string text(length, 'a');
            text.replace(at, 12, "libxpc.dylib");
            EXPECT_TRUE(SegmentScan::scan(text).mayHoldImage) << length << "@" << at;
            EXPECT_TRUE(SegmentScan::containsIgnoredImage(text)) << length << "@" << at;
            text[at + 11] = 'c';  // libxpc.dylic
            EXPECT_FALSE(SegmentScan::containsIgnoredImage(text)) << length << "@" << at;
        }
    }
}

TEST(SegmentScan, NotesNonAsciiAndBackslashesAnywhere) {
    for (std::size_t length : {1u, 15u, 16u, 40u, 77u}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            EXPECT_TRUE(SegmentScan::scan(text).ascii);
            EXPECT_FALSE(SegmentScan::scan(text).backslash);
            text[at] = '\xc3';
            EXPECT_FALSE(SegmentScan::scan(text).ascii) << length << "@" << at;
            text[at] = '\\';
            EXPECT_TRUE(SegmentScan::scan(text).backslash) << length << "@" << at;
        }
    }
}

}  // namespace
