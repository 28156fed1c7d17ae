#include "SyslogReaderPieces.h"

#include "PieceWorkers.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace SyslogReader::detail {
namespace {

// Smaller chunks, as live capture hands, are read where they come: no thread is woken.
constexpr qsizetype kLargeChunk = 32 * 1024;
// About what one piece takes: several per thread, so threads that finish early take more.
constexpr qsizetype kPieceBytes = 8 * 1024;

// Whole messages of the chunk and what parsing them gave. Each piece on lines of its
// own: threads that fill neighbouring pieces would otherwise take turns with one line.
struct alignas(128) Piece {
    std::vector<ParsedMessage> messages;
    // The texts of messages that are not the chunk's bytes: decoded, or cut with a mark.
    std::deque<std::string> texts;
};

// Used only under the workers' lease, so by one chunk at a time: the bytes that NULs
// close, the length every piece but the last would have if it ended there, and what
// each piece gave.
QByteArrayView gClosed;
qsizetype gPieceBytes = 0;
int gPieceCount = 0;
Piece gPieces[PieceWorkers::kMaxPieces];

// Where piece `i` starts: after the first NUL from its nominal start on, so that each
// piece finds its own edges (a look into bytes not yet read is slow) and the edges of
// neighbours meet. A message longer than a piece leaves the pieces it covers empty.
const char* pieceStart(int i) {
    const char* begin = gClosed.data();
    if (i == 0) return begin;
    if (i == gPieceCount) return begin + gClosed.size();
    const char* from = begin + qsizetype(i) * gPieceBytes - 1;
    return static_cast<const char*>(std::memchr(from, '\0', std::size_t(begin + gClosed.size() - from))) + 1;
}

void parsePiece(int i) {
    Piece& piece = gPieces[i];
    const char* begin = pieceStart(i);
    const char* end = std::max(begin, pieceStart(i + 1));
    const ParsedSink sink = [&](const ParsedMessage& message) {
        piece.messages.push_back(message);
        if (message.message.data() >= begin && message.message.data() < end) return;
        piece.messages.back().message = piece.texts.emplace_back(message.message);
    };
    tChunkSink = &sink;
    handleClosedMessages(QByteArrayView(begin, end));
    tChunkSink = nullptr;
}

void handPiece(int i) {
    Piece& piece = gPieces[i];
    // Another thread wrote them: ask for all at once rather than wait for each.
    const char* list = reinterpret_cast<const char*>(piece.messages.data());
    for (std::size_t at = 0; at < piece.messages.size() * sizeof(ParsedMessage); at += 64)
        __builtin_prefetch(list + at);
    for (const ParsedMessage& message : piece.messages) hand(message);
    piece.messages.clear();
    piece.texts.clear();
}

}  // namespace

QByteArrayView handleClosedMessagesInPieces(QByteArrayView bytes) {
    if (bytes.size() < kLargeChunk) return handleClosedMessages(bytes);
    const char* data = bytes.data();
    const void* last = memrchr(data, '\0', std::size_t(bytes.size()));
    if (last == nullptr) return bytes;  // one message goes on past the chunk
    const QByteArrayView closed(data, static_cast<const char*>(last) + 1);
    if (closed.size() < kLargeChunk) return handleClosedMessages(bytes);
    const PieceWorkers::Lease workers = PieceWorkers::lease();
    if (!workers) return handleClosedMessages(bytes);

    gClosed = closed;
    gPieceCount = int(std::clamp<qsizetype>(closed.size() / kPieceBytes, workers->threads(),
                                            PieceWorkers::kMaxPieces));
    gPieceBytes = closed.size() / gPieceCount;
    workers->run(gPieceCount, parsePiece, handPiece);
    return bytes.sliced(closed.size());
}

}  // namespace SyslogReader::detail
