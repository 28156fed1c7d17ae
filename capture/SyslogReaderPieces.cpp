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

// Whole messages of the chunk and what parsing them gave.
struct Piece {
    QByteArrayView bytes;  // starts after a NUL (or at the chunk's start), ends after one
    std::vector<ParsedMessage> messages;
    // The texts of messages that are not the chunk's bytes: decoded, or cut with a mark.
    std::deque<std::string> texts;
};

// Used only under the workers' lease, so by one chunk at a time.
Piece gPieces[PieceWorkers::kMaxPieces];

void parsePiece(Piece& piece) {
    const char* begin = piece.bytes.data();
    const char* end = begin + piece.bytes.size();
    const ParsedSink sink = [&](const ParsedMessage& message) {
        piece.messages.push_back(message);
        if (message.message.data() >= begin && message.message.data() < end) return;
        piece.messages.back().message = piece.texts.emplace_back(message.message);
    };
    tChunkSink = &sink;
    handleClosedMessages(piece.bytes);
    tChunkSink = nullptr;
}

void handPiece(Piece& piece) {
    for (const ParsedMessage& message : piece.messages) hand(message.record());
    piece.messages.clear();
    piece.texts.clear();
}

// Cuts `bytes`, which ends with a NUL, into pieces that each end with one.
int cut(QByteArrayView bytes, int pieces) {
    const qsizetype size = std::max(bytes.size() / pieces, qsizetype(1));
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    int count = 0;
    while (p < end) {
        const char* target = count + 1 == pieces || end - p <= size ? end - 1 : p + size - 1;
        const char* nul = static_cast<const char*>(std::memchr(target, '\0', std::size_t(end - target)));
        gPieces[count++].bytes = QByteArrayView(p, nul + 1);
        p = nul + 1;
    }
    return count;
}

}  // namespace

QByteArrayView handleClosedMessagesInPieces(QByteArrayView bytes) {
    if (bytes.size() < kLargeChunk) return handleClosedMessages(bytes);
    const char* data = bytes.data();
    const void* last = memrchr(data, '\0', std::size_t(bytes.size()));
    if (last == nullptr) return bytes;  // one message goes on past the chunk
    const PieceWorkers::Lease workers = PieceWorkers::lease();
    if (!workers) return handleClosedMessages(bytes);

    const QByteArrayView closed(data, static_cast<const char*>(last) + 1);
    const int wanted = int(std::min<qsizetype>(PieceWorkers::kMaxPieces,
                                               std::max<qsizetype>(workers->threads(), closed.size() / kPieceBytes)));
    const int count = cut(closed, wanted);
    workers->run(count, [](int i) { parsePiece(gPieces[i]); }, [](int i) { handPiece(gPieces[i]); });
    return bytes.sliced(closed.size());
}

}  // namespace SyslogReader::detail
