#include "MessagePattern.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define PELKO_HEAD_AVX2 1
#include <immintrin.h>
#endif

namespace MessagePattern {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kEachByte = 0x0101010101010101ull;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// [A-z]: U+0041 to U+007A, which takes the six punctuation characters between Z and a.
bool isTimestampLetter(char c) { return c >= 'A' && c <= 'z'; }

// Eight bytes from `p`, the first in the lowest bits.
uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The high bit of each byte of `w` that is an ASCII digit.
uint64_t digitBytes(uint64_t w) {
    const uint64_t atLeast0 = (w | kHighBits) - '0' * kEachByte;
    const uint64_t atLeastColon = (w | kHighBits) - ('9' + 1) * kEachByte;
    return atLeast0 & ~atLeastColon & ~w & kHighBits;
}

// How many of the eight bytes of `w` are digits before the first that is not.
std::size_t leadingDigits(uint64_t w) {
    return std::size_t(std::countr_zero(~digitBytes(w) & kHighBits)) / 8;
}

// "[0-9]{2}:[0-9]{2}:[0-9]{2}" in the eight bytes of `w`.
bool isClock(uint64_t w) {
    constexpr uint64_t kDigitLanes = 0x8080008080008080ull;  // bytes 0, 1, 3, 4, 6, 7
    constexpr uint64_t kColonLanes = 0x0000FF0000FF0000ull;  // bytes 2 and 5
    constexpr uint64_t kColons = 0x00003A00003A0000ull;
    return (digitBytes(w) & kDigitLanes) == kDigitLanes && (w & kColonLanes) == kColons;
}

// Length of the timestamp at `t`, with `room` bytes from it, or 0 when none starts
// there. The layout follows from two bytes: a second space before the day, and a second
// digit of it.
std::size_t timestampIn(const char* t, std::size_t room) {
    const std::size_t secondSpace = t[4] == ' ';  // " {1,2}": taken when there
    const std::size_t secondDigit = isDigit(t[5 + secondSpace]);
    const std::size_t length = 14 + secondSpace + secondDigit;
    if (length > room) return 0;
    const bool stamp = isTimestampLetter(t[0]) & isTimestampLetter(t[1]) &
                       isTimestampLetter(t[2]) & (t[3] == ' ') & isDigit(t[4 + secondSpace]) &
                       (t[length - 9] == ' ') & isClock(load8(t + length - 8));
    return stamp ? length : 0;
}

// The same where sixteen bytes can be read: all of them at once, so that no read waits
// for the layout.
std::size_t timestampIn16(const char* t) {
    const unsigned __int128 wide = (unsigned __int128)load8(t + 8) << 64 | load8(t);
    auto at = [&](unsigned k) { return char(uint8_t(wide >> (8 * k))); };
    const unsigned secondSpace = at(4) == ' ';
    const unsigned secondDigit = isDigit(at(5 + secondSpace));
    const unsigned shift = secondSpace + secondDigit;
    const bool stamp = isTimestampLetter(at(0)) & isTimestampLetter(at(1)) &
                       isTimestampLetter(at(2)) & (at(3) == ' ') & isDigit(at(4 + secondSpace)) &
                       (at(5 + shift) == ' ') & isClock(uint64_t(wide >> (8 * (6 + shift))));
    return stamp ? 14 + shift : 0;
}

// Length of the timestamp starting at `p`, or 0 when none starts there.
std::size_t timestampAt(std::string_view s, std::size_t p) {
    const std::size_t room = s.size() - p;
    if (room < 14) return 0;
    return room >= 16 ? timestampIn16(s.data() + p) : timestampIn(s.data() + p, room);
}

// Where the delimiters stand in the first kHead bytes of a message, a bit a byte: the
// header of a common message lies within them.
constexpr std::size_t kHead = 64;
struct Head {
    uint64_t space = 0, bracket = 0, angle = 0;
};

#ifdef PELKO_HEAD_AVX2
__attribute__((target("avx2"))) Head headAvx2(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto lanes = [&](char c) __attribute__((target("avx2"))) {
        const __m256i b = _mm256_set1_epi8(c);
        return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, b)))) |
               uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, b)))) << 32;
    };
    return {lanes(' '), lanes('['), lanes('>')};
}
const bool gHasAvx2 = __builtin_cpu_supports("avx2");
#endif

Head headOf(const char* p) {
#ifdef PELKO_HEAD_AVX2
    if (gHasAvx2) return headAvx2(p);
#endif
    Head h;
#ifdef __SSE2__
    for (std::size_t at = 0; at < kHead; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        auto lanes = [&](char c) {
            return uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))) << at;
        };
        h.space |= lanes(' '), h.bracket |= lanes('['), h.angle |= lanes('>');
    }
#else
    for (std::size_t at = 0; at < kHead; ++at) {
        h.space |= uint64_t(p[at] == ' ') << at;
        h.bracket |= uint64_t(p[at] == '[') << at;
        h.angle |= uint64_t(p[at] == '>') << at;
    }
#endif
    return h;
}

// Finds a byte at or after a position: in the head from its bits, past it with memchr,
// remembering the last answer there: starts only move right, so a run without the byte
// is scanned once for the whole search.
class Finder {
public:
    // `head` holds the byte's bits of the first `headBytes` bytes (kHead or none).
    Finder(std::string_view text, char byte, uint64_t head, std::size_t headBytes)
        : text_(text), byte_(byte), head_(head), headBytes_(headBytes) {}

    // Position of the first `byte` at or after `from`, or npos.
    std::size_t find(std::size_t from) {
        if (from < headBytes_) {
            const uint64_t bits = head_ & (~uint64_t(0) << from);
            if (bits) return std::size_t(std::countr_zero(bits));
            from = headBytes_;
        }
        if (from >= from_ && from <= found_) return found_;
        from_ = from;
        const void* hit = from < text_.size()
                              ? std::memchr(text_.data() + from, byte_, text_.size() - from)
                              : nullptr;
        found_ = hit ? static_cast<const char*>(hit) - text_.data() : npos;
        return found_;
    }

private:
    std::string_view text_;
    char byte_;
    uint64_t head_;
    std::size_t headBytes_;
    std::size_t from_ = npos;
    std::size_t found_ = 0;
};

// The length of the run of digits at `i`, counted up to `limit`.
std::size_t digitsAt(std::string_view s, std::size_t i, std::size_t limit) {
    if (s.size() - i >= 8) return std::min(limit, leadingDigits(load8(s.data() + i)));
    std::size_t digits = 0;
    while (digits < limit && i + digits < s.size() && isDigit(s[i + digits])) ++digits;
    return digits;
}

}  // namespace

std::optional<Match> search(std::string_view s) {
    const std::size_t n = s.size();
    const std::size_t headBytes = n >= kHead ? kHead : 0;
    const Head head = headBytes ? headOf(s.data()) : Head{};
    Finder space(s, ' ', head.space, headBytes), bracket(s, '[', head.bracket, headBytes),
        angle(s, '>', head.angle, headBytes);

    for (std::size_t p = 0; p + 14 <= n; ++p) {
        // A timestamp's fourth byte is a space: the starts before the next one fail.
        // (Not asked at the first start, which mostly matches: its stamp waits for nothing.)
        if (p > 0) {
            const std::size_t gap = space.find(p + 3);
            if (gap == npos || gap + 11 > n) break;
            p = gap - 3;
        }
        const std::size_t stampLength = timestampAt(s, p);
        if (stampLength == 0) continue;
        Match m;
        m.groups[0] = {p, stampLength};
        std::size_t i = p + stampLength;
        if (i >= n || s[i] != ' ') continue;

        // ([^ ]+) then a space.
        const std::size_t deviceStart = i + 1;
        const std::size_t deviceEnd = space.find(deviceStart);
        if (deviceEnd == npos) break;  // no later start can find a space either
        if (deviceEnd == deviceStart) continue;
        m.groups[1] = {deviceStart, deviceEnd - deviceStart};

        // ([^\[]+) then "[".
        const std::size_t processStart = deviceEnd + 1;
        const std::size_t processEnd = bracket.find(processStart);
        if (processEnd == npos) break;
        if (processEnd == processStart) continue;
        m.groups[2] = {processStart, processEnd - processStart};

        // [0-9]{1,8} then "] <".
        i = processEnd + 1;
        const std::size_t digits = digitsAt(s, i, 8);
        i += digits;
        if (digits == 0 || n - i < 3 || s[i] != ']' || s[i + 1] != ' ' || s[i + 2] != '<')
            continue;

        // ([^>]+) then ">: ".
        const std::size_t levelStart = i + 3;
        const std::size_t levelEnd = angle.find(levelStart);
        if (levelEnd == npos) break;
        if (levelEnd == levelStart) continue;
        if (n - levelEnd < 3 || s[levelEnd + 1] != ':' || s[levelEnd + 2] != ' ') continue;
        m.groups[3] = {levelStart, levelEnd - levelStart};

        // (.+)$: with "." taking line terminators, the text runs to the end.
        const std::size_t textStart = levelEnd + 3;
        if (textStart >= n) continue;
        m.groups[4] = {textStart, n - textStart};
        return m;
    }
    return std::nullopt;
}

}  // namespace MessagePattern
