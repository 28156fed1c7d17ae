#include "LogInfo.h"

#include "Utf8.h"

#include <cstring>
#include <mutex>

LogLevel logLevelFromWord(std::string_view word) {
    if (word == "Notice") return LogLevelNotice;
    if (word == "Warning") return LogLevelWarning;
    if (word == "Error") return LogLevelError;
    return LogLevelOther;
}

LogInfo LogInfo::fromUtf8(std::string_view message, Range date, Range device, Range process,
                          int32_t level, Range log) {
    auto* data = new (qsizetype(message.size())) Data;
    data->bytes = qsizetype(message.size());
    std::memcpy(data->utf8(), message.data(), message.size());
    data->date = date, data->device = device, data->process = process, data->log = log;
    data->level = level;
    LogInfo info;
    info.d_.reset(data);
    return info;
}

// Records are read on the main thread; the lock only keeps a reader on another thread
// from seeing half a text. Taken once per record, it is never contended in practice.
void LogInfo::Data::decodeOnce() const {
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (decoded.load(std::memory_order_relaxed)) return;
    decode();
    decoded.store(true, std::memory_order_release);
}

void LogInfo::Data::decode() const {
    const std::string_view message(utf8(), std::size_t(bytes));
    // UTF-8 never takes fewer bytes than UTF-16 takes code units.
    const qsizetype units = Utf8::decodeValid(message, text()) - text();
    if (units == bytes) return;  // ASCII: bytes and code units agree

    // Count code units up to each group boundary; the header is short, and the text
    // runs to the end but for what follows it.
    std::size_t at = 0;
    qsizetype at16 = 0;
    auto position = [&](qsizetype byte) {
        at16 += qsizetype(Utf8::utf16Length(message.substr(at, std::size_t(byte) - at)));
        at = std::size_t(byte);
        return at16;
    };
    auto convert = [&](Range r) {
        const qsizetype start = position(r.start);
        return Range{start, position(r.start + r.length) - start};
    };
    const Range logBytes = log;
    date = convert(date);
    device = convert(device);
    process = convert(process);
    const qsizetype logStart = position(logBytes.start);
    const qsizetype tail =
        qsizetype(Utf8::utf16Length(message.substr(std::size_t(logBytes.start + logBytes.length))));
    log = {logStart, units - tail - logStart};
}

LogInfo::LogInfo(QStringView date, QStringView device, QStringView process, int32_t level,
                 QStringView log) {
    const QStringView parts[4] = {date, device, process, log};
    qsizetype units = 0;
    for (QStringView part : parts) units += part.size();
    // As many bytes of room as code units: the text goes straight into its place and
    // the UTF-8 part stays unused.
    auto* data = new (units) Data;
    data->bytes = units;
    Range* ranges[4] = {&data->date, &data->device, &data->process, &data->log};
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(data->text() + at, parts[i].utf16(), std::size_t(parts[i].size()) * sizeof(char16_t));
        *ranges[i] = {at, parts[i].size()};
        at += parts[i].size();
    }
    data->level = level;
    data->decoded.store(true, std::memory_order_relaxed);  // the text is in place
    d_.reset(data);
}
