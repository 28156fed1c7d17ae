#include "SegmentScan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace SegmentScan {
namespace {

constexpr std::string_view kIgnoredImage = "libxpc.dylib";
// Its two rarest bytes and where they stand: a window starting at p holds the image only
// if text[p + 3] is "x" and text[p + 8] is "y".
constexpr std::size_t kXAt = 3, kYAt = 8;

bool pairAt(const char* p) { return p[kXAt] == 'x' && p[kYAt] == 'y'; }

// From `i` on, byte by byte, to the first NUL or the end.
Segment finish(std::string_view text, std::size_t i, Result r) {
    const char* s = text.data();
    const std::size_t n = text.size();
    for (; i < n && s[i] != '\0'; ++i) {
        if (r.ascii && static_cast<unsigned char>(s[i]) >= 0x80) r.ascii = false, r.nonAsciiAt = i;
        r.backslash |= s[i] == '\\';
        r.mayHoldImage |= i + kYAt < n && pairAt(s + i);
    }
    return {i, r};
}

// What one block of bytes holds, a bit a byte: NULs, bytes of 0x80 and above,
// backslashes, and windows that start there with "x" and "y" where the image has them.
struct Masks {
    uint64_t nul, high, slash, pair;
};

// Adds a block at `i` to `r`; true, with the segment's length, when a NUL ends it there.
// A window may reach past the NUL into the next message: that can only say "may".
inline bool fold(const Masks& m, std::size_t i, Result& r, std::size_t& length) {
    const uint64_t lanes = m.nul ? (m.nul & -m.nul) - 1 : ~uint64_t(0);
    if (const uint64_t high = m.high & lanes; r.ascii && high)
        r.ascii = false, r.nonAsciiAt = i + std::size_t(std::countr_zero(high));
    r.backslash |= (m.slash & lanes) != 0;
    r.mayHoldImage |= (m.pair & lanes) != 0;
    if (m.nul == 0) return false;
    length = i + std::size_t(std::countr_zero(m.nul));
    return true;
}

#ifdef __SSE2__
Masks blockSse2(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kXAt));
    const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kYAt));
    auto mask = [](__m128i m) { return uint64_t(unsigned(_mm_movemask_epi8(m))); };
    return {mask(_mm_cmpeq_epi8(v, _mm_setzero_si128())), mask(v),
            mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
            mask(_mm_and_si128(_mm_cmpeq_epi8(vx, _mm_set1_epi8('x')),
                               _mm_cmpeq_epi8(vy, _mm_set1_epi8('y'))))};
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define PELKO_SCAN_AVX2 1
__attribute__((target("avx2"))) Masks blockAvx2(const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i vx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kXAt));
    const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kYAt));
    auto mask = [](__m256i m) __attribute__((target("avx2"))) {
        return uint64_t(uint32_t(_mm256_movemask_epi8(m)));
    };
    return {mask(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())), mask(v),
            mask(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
            mask(_mm256_and_si256(_mm256_cmpeq_epi8(vx, _mm256_set1_epi8('x')),
                                  _mm256_cmpeq_epi8(vy, _mm256_set1_epi8('y'))))};
}

// The NULs of a block, and the bytes that any of the other masks would mark: most
// blocks have none of those, and are done with two masks instead of four.
struct Quick {
    uint64_t nul, marked;
};

__attribute__((target("avx2"))) Quick quickAvx2(const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i vx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kXAt));
    const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kYAt));
    const __m256i pair = _mm256_and_si256(_mm256_cmpeq_epi8(vx, _mm256_set1_epi8('x')),
                                          _mm256_cmpeq_epi8(vy, _mm256_set1_epi8('y')));
    // A byte's high bit is set when it is high itself, or a backslash or pair matched.
    const __m256i marked =
        _mm256_or_si256(_mm256_or_si256(v, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))), pair);
    return {uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()))),
            uint32_t(_mm256_movemask_epi8(marked))};
}

// Two 32-byte blocks a step, as one 64-bit mask each.
__attribute__((target("avx2"))) Segment scanAvx2(std::string_view text) {
    constexpr std::size_t kStep = 64;
    Result r;
    std::size_t i = 0, length = 0;
    for (; i + kYAt + kStep <= text.size(); i += kStep) {
        const Quick qlo = quickAvx2(text.data() + i), qhi = quickAvx2(text.data() + i + 32);
        const uint64_t nul = qlo.nul | qhi.nul << 32, marked = qlo.marked | qhi.marked << 32;
        const uint64_t lanes = nul ? (nul & -nul) - 1 : ~uint64_t(0);
        if ((marked & lanes) == 0) {
            if (nul) return {i + std::size_t(std::countr_zero(nul)), r};
            continue;
        }
        const Masks lo = blockAvx2(text.data() + i), hi = blockAvx2(text.data() + i + 32);
        const Masks m{lo.nul | hi.nul << 32, lo.high | hi.high << 32, lo.slash | hi.slash << 32,
                      lo.pair | hi.pair << 32};
        if (fold(m, i, r, length)) return {length, r};
    }
    return finish(text, i, r);
}

// One 64-byte block a step, its masks straight from compares into mask registers.
__attribute__((target("avx512bw"))) Segment scanAvx512(std::string_view text) {
    constexpr std::size_t kStep = 64;
    Result r;
    std::size_t i = 0, length = 0;
    const __m512i slash = _mm512_set1_epi8('\\'), x = _mm512_set1_epi8('x'), y = _mm512_set1_epi8('y');
    for (; i + kYAt + kStep <= text.size(); i += kStep) {
        const char* p = text.data() + i;
        const __m512i v = _mm512_loadu_si512(p);
        const uint64_t pair = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + kXAt), x),
                                                          _mm512_loadu_si512(p + kYAt), y);
        const uint64_t high = _mm512_movepi8_mask(v), backslash = _mm512_cmpeq_epi8_mask(v, slash);
        const uint64_t nul = _mm512_testn_epi8_mask(v, v);
        const uint64_t lanes = nul ? (nul & -nul) - 1 : ~uint64_t(0);
        if (((high | backslash | pair) & lanes) == 0) {
            if (nul) return {i + std::size_t(std::countr_zero(nul)), r};
            continue;
        }
        if (fold({nul, high, backslash, pair}, i, r, length)) return {length, r};
    }
    return finish(text, i, r);
}
#endif

}  // namespace

Segment scanSegmentBaseline(std::string_view text) {
    Result r;
    std::size_t i = 0;
#ifdef __SSE2__
    constexpr std::size_t kStep = 16;
    std::size_t length = 0;
    for (; i + kYAt + kStep <= text.size(); i += kStep)
        if (fold(blockSse2(text.data() + i), i, r, length)) return {length, r};
#endif
    return finish(text, i, r);
}

namespace {

using Scan = Segment (*)(std::string_view);

// Widest first.
std::vector<Scan> supportedScans() {
    std::vector<Scan> scans;
#ifdef PELKO_SCAN_AVX2
    if (__builtin_cpu_supports("avx512bw")) scans.push_back(scanAvx512);
    if (__builtin_cpu_supports("avx2")) scans.push_back(scanAvx2);
#endif
    scans.push_back(scanSegmentBaseline);
    return scans;
}

const Scan gScan = supportedScans().front();

}  // namespace

Segment scanSegment(std::string_view text) { return gScan(text); }

std::vector<Segment (*)(std::string_view)> scanSegmentVariants() { return supportedScans(); }

bool containsIgnoredImage(std::string_view text) {
    const std::size_t length = kIgnoredImage.size();
    for (std::size_t p = 0; p + length <= text.size(); ++p)
        if (pairAt(text.data() + p) && std::memcmp(text.data() + p, kIgnoredImage.data(), length) == 0)
            return true;
    return false;
}

}  // namespace SegmentScan
