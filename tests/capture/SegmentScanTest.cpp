#include "SegmentScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const auto kScanners = SegmentScan::scanSegmentVariants();

// Catches a block-wise scan that misses what lies across a block boundary or in the tail.
TEST(SegmentScan, FindsTheImageNameAtEveryOffset) {
    for (auto scanner : kScanners)
    for (std::size_t length : {12u, 20u, 31u, 64u, 100u}) {
        for (std::size_t at = 0; at + 12 <= length; ++at) {
            std::string text(length, 'a');
            text.replace(at, 12, "libxpc.dylib");
            EXPECT_TRUE(scanner(text).result.mayHoldImage) << length << "@" << at;
            EXPECT_TRUE(SegmentScan::containsIgnoredImage(text)) << length << "@" << at;
            text[at + 11] = 'c';  // libxpc.dylic
            EXPECT_FALSE(SegmentScan::containsIgnoredImage(text)) << length << "@" << at;
        }
    }
}

TEST(SegmentScan, NotesNonAsciiAndBackslashesAnywhere) {
    for (auto scanner : kScanners)
    for (std::size_t length : {1u, 15u, 16u, 40u, 77u}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            EXPECT_TRUE(scanner(text).result.ascii);
            EXPECT_FALSE(scanner(text).result.backslash);
            text[at] = '\xc3';
            EXPECT_FALSE(scanner(text).result.ascii) << length << "@" << at;
            EXPECT_EQ(scanner(text).result.nonAsciiAt, at) << length;
            if (at + 1 < length) {  // the first such byte is the one that counts
                text[at + 1] = '\x80';
                EXPECT_EQ(scanner(text).result.nonAsciiAt, at) << length;
                text[at + 1] = 'a';
            }
            text[at] = '\\';
            EXPECT_TRUE(scanner(text).result.backslash) << length << "@" << at;
        }
    }
}

// Catches a block that lets the bytes after a NUL count for the message before it, or a
// NUL missed in a block's last lane or in the tail, in either vector width.
TEST(SegmentScan, SegmentEndsAtItsFirstNulAndOnlyItsBytesCount) {
    for (auto scanner : kScanners) {
        for (std::size_t length : {0u, 1u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 130u}) {
            std::string text(length, 'a');
            text += '\0';
            text += "\xc3\xa9 \\ libxpc.dylib";
            text += std::string(100, 'b');
            const SegmentScan::Segment s = scanner(text);
            EXPECT_EQ(s.length, length);
            EXPECT_TRUE(s.result.ascii) << length;
            EXPECT_FALSE(s.result.backslash) << length;
            if (length > 0) {
                text[length - 1] = '\\';
                EXPECT_TRUE(scanner(text).result.backslash) << length;
                text[length - 1] = '\x80';
                EXPECT_FALSE(scanner(text).result.ascii) << length;
            }
        }
        EXPECT_EQ(scanner(std::string(200, 'c')).length, 200u);  // no NUL: all of it
    }
}

}  // namespace
