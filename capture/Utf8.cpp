#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace Utf8 {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Index of the first byte at or after `i` that is 0x80 or above, or the size.
std::size_t skipAscii(const unsigned char* s, std::size_t n, std::size_t i) {
    while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool isValid(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (;;) {
        i = skipAscii(s, n, i);
        if (i == n) return true;
        const unsigned char c = s[i];
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;        // overlong
            else if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;        // overlong
            else if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < length) return false;
        if (s[i + 1] < low || s[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!isContinuation(s[i + k])) return false;
        i += length;
    }
}

bool isAscii(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    return skipAscii(s, bytes.size(), 0) == bytes.size();
}

std::size_t utf16Length(std::string_view bytes) {
    std::size_t units = 0;
    for (unsigned char c : bytes) {
        if (!isContinuation(c)) ++units;
        if (c >= 0xF0) ++units;  // a surrogate pair
    }
    return units;
}

}  // namespace Utf8
