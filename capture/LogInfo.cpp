#include "LogInfo.h"

#include "Utf8.h"

#include <cstring>

LogLevel logLevelFromWord(std::string_view word) {
    if (word == "Notice") return LogLevelNotice;
    if (word == "Warning") return LogLevelWarning;
    if (word == "Error") return LogLevelError;
    return LogLevelOther;
}

LogInfo LogInfo::fromUtf8(std::string_view message, Range date, Range device, Range process,
                          int32_t level, Range log) {
    // UTF-8 never takes fewer bytes than UTF-16 takes code units.
    auto* data = new (qsizetype(message.size())) Data;
    const qsizetype units = Utf8::decodeValid(message, data->text()) - data->text();

    if (units == qsizetype(message.size())) {  // ASCII: bytes and code units agree
        data->date = date, data->device = device, data->process = process, data->log = log;
    } else {
        // Count code units up to each group boundary; the header is short, and the
        // text runs to the end but for what follows it.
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
        data->date = convert(date);
        data->device = convert(device);
        data->process = convert(process);
        const qsizetype logStart = position(log.start);
        const qsizetype tail = qsizetype(Utf8::utf16Length(message.substr(std::size_t(log.start + log.length))));
        data->log = {logStart, units - tail - logStart};
    }
    data->level = level;
    LogInfo info;
    info.d_.reset(data);
    return info;
}

LogInfo::LogInfo(QStringView date, QStringView device, QStringView process, int32_t level,
                 QStringView log) {
    const QStringView parts[4] = {date, device, process, log};
    qsizetype units = 0;
    for (QStringView part : parts) units += part.size();
    auto* data = new (units) Data;
    Range* ranges[4] = {&data->date, &data->device, &data->process, &data->log};
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(data->text() + at, parts[i].utf16(), std::size_t(parts[i].size()) * sizeof(char16_t));
        *ranges[i] = {at, parts[i].size()};
        at += parts[i].size();
    }
    data->level = level;
    d_.reset(data);
}
