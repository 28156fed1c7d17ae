#include "Utf8.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Utf8 {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Index of the first byte at or after `i` that is 0x80 or above, or the size.
std::size_t skipAscii(const unsigned char* s, std::size_t n, std::size_t i) {
    while (i + 32 <= n) {
        uint64_t w[4];
        std::memcpy(w, s + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) break;
        i += 32;
    }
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

// Widens sixteen ASCII bytes at s[i] into out; false when one is not ASCII.
inline bool widenAscii16(const unsigned char* s, char16_t* out) {
#ifdef __SSE2__
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (_mm_movemask_epi8(v) != 0) return false;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
    return true;
#else
    uint64_t halves[2];
    std::memcpy(halves, s, 16);
    if ((halves[0] | halves[1]) & kHighBits) return false;
    for (int k = 0; k < 16; ++k) out[k] = s[k];
    return true;
#endif
}

char16_t* decodeValid(std::string_view bytes, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        while (i + 16 <= n && widenAscii16(s + i, out)) {
            out += 16;
            i += 16;
        }
        if (i >= n) break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            *out++ = c;
            i += 1;
        } else if (c < 0xE0) {
            *out++ = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c < 0xF0) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            const uint32_t cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                                ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    return out;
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
