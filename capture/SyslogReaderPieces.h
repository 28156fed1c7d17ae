#pragma once

#include "SyslogReader.h"

#include <QByteArrayView>

// The reader's own parts that its pieces share; not for other callers.
namespace SyslogReader::detail {

// Where parse() sends this thread's messages instead of handing them out, while set.
extern thread_local const ParsedSink* tChunkSink;

// Makes a record's way to the record sink, or posts it as "DeviceLog". Calling thread.
void hand(LogInfo&& info);
// The same for a message parsed on this thread or for it, lent while it is posted.
void hand(const ParsedMessage& parsed);

// Handles each message of `bytes` that a NUL closes, and returns the run at the end that
// no NUL closes (possibly empty).
QByteArrayView handleClosedMessages(QByteArrayView bytes);

// The same, but a large `bytes` is parsed in pieces side by side, on helper threads and
// this one; the records are still made and handed out on this thread, in stream order.
QByteArrayView handleClosedMessagesInPieces(QByteArrayView bytes);

}  // namespace SyslogReader::detail
