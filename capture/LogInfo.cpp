#include "LogInfo.h"

LogLevel logLevelFromWord(std::string_view word) {
    if (word == "Notice") return LogLevelNotice;
    if (word == "Warning") return LogLevelWarning;
    if (word == "Error") return LogLevelError;
    return LogLevelOther;
}

LogInfo::LogInfo(QString message, Range date, Range device, Range process, int32_t level,
                 Range log) {
    auto* data = new Data;
    data->message = std::move(message);
    data->date = date;
    data->device = device;
    data->process = process;
    data->log = log;
    data->level = level;
    d_.reset(data);
}

LogInfo::LogInfo(const QString& date, const QString& device, const QString& process,
                 int32_t level, const QString& log) {
    QString message;
    message.reserve(date.size() + device.size() + process.size() + log.size());
    Range ranges[4];
    const QString* parts[4] = {&date, &device, &process, &log};
    for (int i = 0; i < 4; ++i) {
        ranges[i] = {message.size(), parts[i]->size()};
        message += *parts[i];
    }
    *this = LogInfo(std::move(message), ranges[0], ranges[1], ranges[2], level, ranges[3]);
}
