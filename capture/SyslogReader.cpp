#include "SyslogReader.h"

#include "LogInfo.h"
#include "MessagePattern.h"
#include "NotificationCenter.h"
#include "SyslogReaderPieces.h"
#include "SegmentScan.h"
#include "Utf8.h"
#include "VisDecode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace SyslogReader {
namespace {

// Main thread only, as the capture that owns them.
bool gHasPattern = false;
int32_t gMinimumLevel = 0;

constexpr qsizetype kMinimumSegment = 3;
RecordSink gRecordSink;

}  // namespace

thread_local const ParsedSink* detail::tChunkSink = nullptr;

}  // namespace SyslogReader

// Static text: copying it into each notification costs no reference count.
const QString& deviceLogNotificationName() {
    static const QString name = QStringLiteral("DeviceLog");
    return name;
}

namespace SyslogReader {

void detail::hand(LogInfo&& info) {
    if (gRecordSink) gRecordSink(std::move(info));
    else NotificationCenter::defaultCenter().post(deviceLogNotificationName(), nullptr, std::move(info));
}

// Observers that keep the record copy it; the rest only look, and cost no body.
void detail::hand(const ParsedMessage& parsed) {
    if (gRecordSink) return gRecordSink(parsed.record());
    const LentLogInfo lent(parsed.message, parsed.date, parsed.device, parsed.process, parsed.level,
                           parsed.log);
    NotificationCenter::defaultCenter().post(deviceLogNotificationName(), nullptr, lent.record());
}

namespace {

using detail::tChunkSink;

LogInfo::Range toRange(MessagePattern::Group g) {
    return {static_cast<qsizetype>(g.start), static_cast<qsizetype>(g.length)};
}

// `mayHoldImage` false rules "libxpc.dylib" out without a search.
void parse(std::string_view text, bool mayHoldImage) {
    if (mayHoldImage && SegmentScan::containsIgnoredImage(text)) return;
    // The searched range leaves out a final line feed, where "$" matches.
    std::string_view range = text;
    if (!range.empty() && range.back() == '\n') range.remove_suffix(1);
    const auto match = MessagePattern::search(range);
    if (!match) return;

    const MessagePattern::Group* g = match->groups;
    const int32_t level = logLevelOfHeader(text, g[3].start, g[3].length);
    if (level < gMinimumLevel) return;

    const ParsedMessage parsed{text, toRange(g[0]), toRange(g[1]), toRange(g[2]), toRange(g[4]), level};
    if (tChunkSink) (*tChunkSink)(parsed);
    else detail::hand(parsed);
}

}  // namespace

void setRecordSink(RecordSink sink) { gRecordSink = std::move(sink); }

void installPattern() { gHasPattern = true; }
int32_t minimumLevel() { return gMinimumLevel; }
void setMinimumLevel(int32_t level) { gMinimumLevel = level; }

std::string cutMark(qint64 dropped) {
    return "\u2026 [message cut: " + std::to_string(dropped) + " bytes dropped]";
}

namespace {

// A message within the bound, with what one pass over it found.
void handleScanned(std::string_view raw, const SegmentScan::Result& scan, qint64 dropped) {
    if (!gHasPattern || raw.size() < std::size_t(kMinimumSegment)) return;
    // What comes before the first byte of 0x80 or above is ASCII, whole characters.
    if (!scan.ascii && !Utf8::isValid(raw.substr(scan.nonAsciiAt))) return;
    const bool cut = dropped > 0;
    if (!scan.backslash && !cut) {
        parse(raw, scan.mayHoldImage);
        return;
    }
    std::string text = scan.backslash ? VisDecode::decode(raw) : std::string(raw);
    if (cut) text += cutMark(dropped);
    // Escapes can spell the image name too.
    parse(text, true);
}

}  // namespace

void handleSegment(QByteArrayView segment, qint64 dropped) {
    std::string_view raw(segment.data(), static_cast<std::size_t>(segment.size()));
    if (raw.size() > std::size_t(SyslogStream::kMaxMessage)) {
        dropped += qint64(raw.size()) - SyslogStream::kMaxMessage;
        raw = raw.substr(0, std::size_t(SyslogStream::kMaxMessage));
    }
    if (dropped > 0) {
        // What is left of the last character or escape goes with the rest.
        const std::size_t whole = VisDecode::characterBoundary(raw, raw.size());
        dropped += qint64(raw.size() - whole);
        raw = raw.substr(0, whole);
    }
    handleScanned(raw, SegmentScan::scan(raw), dropped);
}

}  // namespace SyslogReader

// Each message is scanned once, its end found on the way.
QByteArrayView SyslogReader::detail::handleClosedMessages(QByteArrayView bytes) {
    using SyslogReader::handleScanned;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (;;) {
        while (p < end && *p == '\0') ++p;
        if (p == end) return {};  // an empty chunk may have no bytes at all
        const SegmentScan::Segment segment = SegmentScan::scanSegment({p, std::size_t(end - p)});
        if (p + segment.length == end) return QByteArrayView(p, end - p);
        if (segment.length > std::size_t(SyslogStream::kMaxMessage)) {
            SyslogReader::handleSegment(QByteArrayView(p, qsizetype(segment.length)));
        } else {
            handleScanned({p, segment.length}, segment.result, 0);
        }
        p += segment.length + 1;
    }
}

namespace {

using SyslogReader::detail::handleClosedMessages;
using SyslogReader::detail::handleClosedMessagesInPieces;
using SyslogReader::detail::tChunkSink;

// Adds the bytes of the message that waits, up to the bound; the rest is only counted.
void keep(SyslogStream& stream, QByteArrayView bytes) {
    const qsizetype room = SyslogStream::kMaxMessage - stream.pending.size();
    const qsizetype kept = std::min(room, bytes.size());
    stream.pending.append(bytes.first(kept));
    stream.dropped += bytes.size() - kept;
}

void handleWaiting(SyslogStream& stream) {
    const QByteArray message = std::exchange(stream.pending, QByteArray());
    SyslogReader::handleSegment(message, std::exchange(stream.dropped, 0));
}

}  // namespace

namespace {

const SyslogStream* gCurrentStream = nullptr;  // main thread only

struct CurrentStream {
    explicit CurrentStream(const SyslogStream* stream) : before(std::exchange(gCurrentStream, stream)) {}
    ~CurrentStream() { gCurrentStream = before; }
    const SyslogStream* before;
};

}  // namespace

const SyslogStream* SyslogReader::currentStream() { return gCurrentStream; }

namespace {

// Reads one chunk of a stream, or of none (`stream` nullptr); the records go where
// parse() sends them.
void readChunk(SyslogStream* stream, QByteArrayView chunk) {
    if (stream == nullptr) {
        if (chunk.isEmpty()) return;
        SyslogReader::handleSegment(handleClosedMessages(chunk));
        return;
    }
    if (stream->tap) stream->tap(chunk);
    if (chunk.isEmpty()) {  // end of stream: what waits is the last message
        handleWaiting(*stream);
        return;
    }
    if (!stream->pending.isEmpty()) {
        const void* nul = std::memchr(chunk.data(), '\0', chunk.size());
        const qsizetype head = nul ? static_cast<const char*>(nul) - chunk.data() : chunk.size();
        keep(*stream, chunk.first(head));
        if (nul == nullptr) return;
        handleWaiting(*stream);
        chunk = chunk.sliced(head);
    }
    keep(*stream, tChunkSink ? handleClosedMessages(chunk) : handleClosedMessagesInPieces(chunk));
}

}  // namespace

void syslog_data_callback(const void* /*socket*/, SocketCallbackType /*type*/,
                          const void* /*address*/, QByteArrayView chunk, void* info) {
    auto* stream = static_cast<SyslogStream*>(info);
    const CurrentStream current(stream);
    readChunk(stream, chunk);
}

void SyslogReader::parseChunk(SyslogStream& stream, QByteArrayView chunk, const ParsedSink& sink) {
    const ParsedSink* before = std::exchange(tChunkSink, &sink);
    readChunk(&stream, chunk);
    tChunkSink = before;
}

void SyslogReader::post(const SyslogStream* stream, std::span<const ParsedMessage> messages) {
    const CurrentStream current(stream);
    for (const ParsedMessage& message : messages) detail::hand(message);
}

void SyslogReader::post(const SyslogStream* stream, std::span<LogInfo> records) {
    // Records made on another thread: the span, written there, is fetched ahead.
    constexpr std::size_t kAhead = 64;
    const CurrentStream current(stream);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + kAhead < records.size()) __builtin_prefetch(&records[i + kAhead]);
        detail::hand(std::move(records[i]));
    }
}
