#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>

// The level word of a message, compared for exact, case-sensitive equality.
enum LogLevel : int32_t {
    LogLevelOther = 0,
    LogLevelNotice = 1,
    LogLevelWarning = 2,
    LogLevelError = 3,
};

// `word` is the level word as UTF-8 bytes.
LogLevel logLevelFromWord(std::string_view word);

// The record keys, in the order a record is built.
inline constexpr const char* kLogInfoKeys[] = {"date", "device", "process", "level", "log"};

// One parsed message. Immutable once built; copies share one body, so every receiver
// of a "DeviceLog" notification sees the same record. The four texts are views into
// the decoded message, which the record owns.
class LogInfo {
public:
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    LogInfo() = default;
    // `message` is the decoded message; the ranges (UTF-16 code units) are its groups.
    LogInfo(QString message, Range date, Range device, Range process, int32_t level, Range log);
    // A record of separate texts, as a test or a tool builds one.
    LogInfo(const QString& date, const QString& device, const QString& process, int32_t level,
            const QString& log);

    bool isNull() const { return !d_; }

    QStringView date() const { return view(d_->date); }
    QStringView device() const { return view(d_->device); }
    QStringView process() const { return view(d_->process); }
    QStringView log() const { return view(d_->log); }
    int64_t level() const { return d_->level; }

private:
    struct Data : QSharedData {
        QString message;
        Range date, device, process, log;
        int32_t level = 0;
    };
    QStringView view(Range r) const { return QStringView(d_->message).mid(r.start, r.length); }

    QExplicitlySharedDataPointer<const Data> d_;
};
