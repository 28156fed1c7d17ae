#include "SyslogReader.h"

#include "LogInfo.h"
#include "MessagePattern.h"
#include "NotificationCenter.h"
#include "Utf8.h"
#include "VisDecode.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>

namespace SyslogReader {
namespace {

// Main thread only, as the capture that owns them.
bool gHasPattern = false;
int32_t gMinimumLevel = 0;

constexpr std::string_view kIgnoredImage = "libxpc.dylib";
constexpr qsizetype kMinimumSegment = 3;

// Whether one of the sixteen windows at `p` has "x" at offset 3 and "y" at offset 8.
inline bool mayHoldPair(const char* p) {
#ifdef __SSE2__
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('x')),
                                       _mm_cmpeq_epi8(y, _mm_set1_epi8('y')));
    return _mm_movemask_epi8(both) != 0;
#else
    for (int i = 0; i < 16; ++i)
        if (p[i + 3] == 'x' && p[i + 8] == 'y') return true;
    return false;
#endif
}

// Whether `text` holds "libxpc.dylib". Sixteen windows at a time are tested for its two
// rarest bytes, "x" at offset 3 and "y" at offset 8, and only those that have both are
// compared whole: a plain search stops at every "l" of the text.
bool containsIgnoredImage(std::string_view text) {
    constexpr std::size_t kLength = kIgnoredImage.size();
    if (text.size() < kLength) return false;
    const std::size_t last = text.size() - kLength;  // the last window start
    std::size_t p = 0;
    for (; p + 16 <= last + 1; p += 16) {
        if (!mayHoldPair(text.data() + p)) continue;
        for (std::size_t i = 0; i < 16; ++i)
            if (std::memcmp(text.data() + p + i, kIgnoredImage.data(), kLength) == 0) return true;
    }
    for (; p <= last; ++p)
        if (std::memcmp(text.data() + p, kIgnoredImage.data(), kLength) == 0) return true;
    return false;
}

// Static text: copying it into each notification costs no reference count.
const QString& deviceLogName() {
    static const QString name = QStringLiteral("DeviceLog");
    return name;
}

LogInfo::Range toRange(MessagePattern::Group g) {
    return {static_cast<qsizetype>(g.start), static_cast<qsizetype>(g.length)};
}

void parse(std::string_view text) {
    if (containsIgnoredImage(text)) return;
    // The searched range leaves out a final line feed, where "$" matches.
    std::string_view range = text;
    if (!range.empty() && range.back() == '\n') range.remove_suffix(1);
    const auto match = MessagePattern::search(range);
    if (!match) return;

    const MessagePattern::Group* g = match->groups;
    const std::string_view word = text.substr(g[3].start, g[3].length);
    const int32_t level = logLevelFromWord(word);
    if (level < gMinimumLevel) return;

    LogInfo info = LogInfo::fromUtf8(text, toRange(g[0]), toRange(g[1]), toRange(g[2]), level,
                                     toRange(g[4]));
    NotificationCenter::defaultCenter().post(deviceLogName(), nullptr, std::move(info));
}

}  // namespace

void installPattern() { gHasPattern = true; }
bool hasPattern() { return gHasPattern; }
int32_t minimumLevel() { return gMinimumLevel; }
void setMinimumLevel(int32_t level) { gMinimumLevel = level; }

void handleSegment(QByteArrayView segment) {
    if (!gHasPattern || segment.size() < kMinimumSegment) return;
    const std::string_view raw(segment.data(), static_cast<std::size_t>(segment.size()));
    if (!Utf8::isValid(raw)) return;
    if (VisDecode::mayContainEscapes(raw)) {
        const std::string decoded = VisDecode::decode(raw);
        // A decoded character that was cut off leaves the message as it came.
        if (Utf8::isValid(decoded)) {
            parse(decoded);
            return;
        }
    }
    parse(raw);
}

}  // namespace SyslogReader

namespace {

// Calls `handle` for each maximal run of non-NUL bytes of `bytes`, and returns the run
// at the end that no NUL closes (possibly empty).
template <typename Handle>
QByteArrayView forEachClosedSegment(QByteArrayView bytes, Handle handle) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (;;) {
        while (p < end && *p == '\0') ++p;
        if (p == end) return {};  // an empty chunk may have no bytes at all
        const void* nul = std::memchr(p, '\0', end - p);
        if (nul == nullptr) return QByteArrayView(p, end - p);
        handle(QByteArrayView(p, static_cast<const char*>(nul) - p));
        p = static_cast<const char*>(nul) + 1;
    }
}

}  // namespace

void syslog_data_callback(const void* /*socket*/, SocketCallbackType /*type*/,
                          const void* /*address*/, QByteArrayView chunk, void* info) {
    auto* stream = static_cast<SyslogStream*>(info);
    if (stream == nullptr) {
        if (chunk.isEmpty()) return;
        const QByteArrayView open = forEachClosedSegment(chunk, SyslogReader::handleSegment);
        SyslogReader::handleSegment(open);
        return;
    }
    QByteArray& pending = stream->pending;
    if (chunk.isEmpty()) {  // end of stream: what waits is the last message
        const QByteArray last = std::exchange(pending, QByteArray());
        SyslogReader::handleSegment(last);
        return;
    }
    if (!pending.isEmpty()) {
        const void* nul = std::memchr(chunk.data(), '\0', chunk.size());
        const qsizetype head = nul ? static_cast<const char*>(nul) - chunk.data() : chunk.size();
        pending.append(chunk.first(head));
        chunk = chunk.sliced(head);
        if (nul == nullptr && pending.size() <= SyslogStream::kMaxPending) return;
        const QByteArray whole = std::exchange(pending, QByteArray());
        SyslogReader::handleSegment(whole);
    }
    const QByteArrayView open = forEachClosedSegment(chunk, SyslogReader::handleSegment);
    if (open.size() > SyslogStream::kMaxPending) {
        SyslogReader::handleSegment(open);
    } else {
        pending = open.toByteArray();
    }
}
