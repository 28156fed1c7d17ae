#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <QString>

#include "LogInfo.h"

// The name of the notification that carries each parsed message; its user info is a
// LogInfo. Observers that register under this very string are matched by identity.
const QString& deviceLogNotificationName();

// The state of one relay stream between chunks: the bytes after the last NUL of a chunk
// wait here for the rest of their message.
struct SyslogStream {
    // A message longer than this is cut: what waits stops growing, the bytes past the
    // bound are only counted, and at its NUL the message is shown once, cut on a
    // character boundary, with a mark that says how much was dropped.
    static constexpr qsizetype kMaxMessage = 1 << 20;
    QByteArray pending;
    // The device the stream comes from, read once at attach: its udid, its name (the
    // udid where it had none), model and iOS version.
    QString udid, deviceName, productType, productVersion;
    qint64 dropped = 0;
    // Told of every chunk as it came, before it is read, the empty one that ends the
    // stream included: a recording of the stream.
    std::function<void(QByteArrayView chunk)> tap;
};
// The kinds of socket callback; the relay socket only ever reports data.
enum class SocketCallbackType : int { Data = 3 };

// The data callback of a relay socket, run on the main thread. Splits `chunk` at NUL
// bytes, parses each message and posts every accepted one as "DeviceLog" on the default
// notification centre, in stream order, before it returns. Each record is lent to the
// observers (LentLogInfo): one that keeps it keeps a copy. An empty chunk ends the
// stream. `info` is the stream's SyslogStream, or nullptr for a stream without state,
// where each chunk stands alone.
void syslog_data_callback(const void* socket, SocketCallbackType type, const void* address,
                          QByteArrayView chunk, void* info);

namespace SyslogReader {

// The reader's process-wide settings, owned by QAVUSBLoger. Written on the main thread
// only; without an installed pattern no message is accepted.
void installPattern();
int32_t minimumLevel();
void setMinimumLevel(int32_t level);

// Parses one message (the bytes between two NULs) and posts it when accepted. A message
// past SyslogStream::kMaxMessage bytes is cut there; `dropped` counts the bytes of it
// that are already gone.
void handleSegment(QByteArrayView segment, qint64 dropped = 0);

// The text that ends a cut message.
std::string cutMark(qint64 dropped);

// While syslog_data_callback posts, the stream it reads; nullptr otherwise, and for a
// stream without state. Lets an observer tell which device a record came from.
const SyslogStream* currentStream();

// Where accepted records go instead of "DeviceLog" while one is set: a capture shown in
// a window of its own feeds only that window. Empty: posted. Main thread only.
using RecordSink = std::function<void(LogInfo&&)>;
void setRecordSink(RecordSink sink);

// An accepted message before it is a record: the bytes the record keeps and the byte
// ranges of its groups. `message` is a view, valid only while the sink runs.
struct ParsedMessage {
    std::string_view message;
    LogInfo::Range date, device, process, log;
    int32_t level = 0;
    LogInfo record() const { return LogInfo::fromUtf8(message, date, device, process, level, log); }
};
using ParsedSink = std::function<void(const ParsedMessage&)>;

// Reads `chunk` of `stream` as syslog_data_callback does, but hands each accepted message
// to `sink` instead of posting it: a stream may be parsed off the main thread, and its
// records made and posted there by post(). Any thread, one at a time for a stream; the
// pattern and the minimum level must not change meanwhile.
void parseChunk(SyslogStream& stream, QByteArrayView chunk, const ParsedSink& sink);
// Posts the records of messages that parseChunk() gave in their order, lent as
// syslog_data_callback lends them, with currentStream() answering `stream` meanwhile.
// Main thread.
void post(const SyslogStream* stream, std::span<const ParsedMessage> messages);
// The same for records made already (on another thread, say); a record sink may move
// them on.
void post(const SyslogStream* stream, std::span<LogInfo> records);

}  // namespace SyslogReader
