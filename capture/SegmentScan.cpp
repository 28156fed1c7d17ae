#include "SegmentScan.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace SegmentScan {
namespace {

constexpr std::string_view kIgnoredImage = "libxpc.dylib";
// Its two rarest bytes and where they stand: a window starting at p holds the image only
// if text[p + 3] is "x" and text[p + 8] is "y".
constexpr std::size_t kXAt = 3, kYAt = 8;

bool pairAt(const char* p) { return p[kXAt] == 'x' && p[kYAt] == 'y'; }

}  // namespace

Result scan(std::string_view text) {
    Result r;
    const char* s = text.data();
    const std::size_t n = text.size();
#ifdef __SSE2__
    // Sixteen bytes, and the sixteen windows that start among them, a step; the last step
    // overlaps the one before it, so no byte is left to a slower loop.
    constexpr std::size_t kStep = 16, kReach = kStep + kYAt;
    if (n >= kReach) {
        const __m128i slash = _mm_set1_epi8('\\'), x = _mm_set1_epi8('x'), y = _mm_set1_epi8('y');
        __m128i high = _mm_setzero_si128(), slashes = high, pairs = high;
        auto step = [&](std::size_t i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + kXAt));
            const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + kYAt));
            high = _mm_or_si128(high, v);
            slashes = _mm_or_si128(slashes, _mm_cmpeq_epi8(v, slash));
            pairs = _mm_or_si128(pairs,
                                 _mm_and_si128(_mm_cmpeq_epi8(vx, x), _mm_cmpeq_epi8(vy, y)));
        };
        std::size_t i = 0;
        for (; i + kReach <= n; i += kStep) step(i);
        step(n - kReach);
        // The bytes after the last window's "y" can still be non-ASCII or a backslash.
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - kStep));
        high = _mm_or_si128(high, last);
        slashes = _mm_or_si128(slashes, _mm_cmpeq_epi8(last, slash));
        r.ascii = _mm_movemask_epi8(high) == 0;
        r.backslash = _mm_movemask_epi8(slashes) != 0;
        r.mayHoldImage = _mm_movemask_epi8(pairs) != 0;
        return r;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        r.ascii &= static_cast<unsigned char>(s[i]) < 0x80;
        r.backslash |= s[i] == '\\';
        r.mayHoldImage |= i + kYAt < n && pairAt(s + i);
    }
    return r;
}

bool containsIgnoredImage(std::string_view text) {
    const std::size_t length = kIgnoredImage.size();
    for (std::size_t p = 0; p + length <= text.size(); ++p)
        if (pairAt(text.data() + p) && std::memcmp(text.data() + p, kIgnoredImage.data(), length) == 0)
            return true;
    return false;
}

}  // namespace SegmentScan
