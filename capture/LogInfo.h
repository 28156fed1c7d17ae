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
// of a "DeviceLog" notification sees the same record. The body is one allocation that
// holds the decoded message; the four texts are views into it, valid while a copy of
// the record lives.
class LogInfo {
public:
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    LogInfo() = default;
    // Decodes the valid UTF-8 `message`; the ranges are byte ranges of its groups.
    static LogInfo fromUtf8(std::string_view message, Range date, Range device, Range process,
                            int32_t level, Range log);
    // A record of separate texts, as a test or a tool builds one.
    LogInfo(QStringView date, QStringView device, QStringView process, int32_t level,
            QStringView log);

    bool isNull() const { return !d_; }

    QStringView date() const;
    QStringView device() const;
    QStringView process() const;
    QStringView log() const;
    int64_t level() const;

private:
    struct Data;
    QStringView view(Range r) const;

    QExplicitlySharedDataPointer<const Data> d_;
};

// The body, with the UTF-16 text stored right after it.
struct LogInfo::Data : QSharedData {
    Range date, device, process, log;
    int32_t level = 0;

    const char16_t* text() const { return reinterpret_cast<const char16_t*>(this + 1); }
    char16_t* text() { return reinterpret_cast<char16_t*>(this + 1); }

    // Room for `units` code units after the body; freed by the matching delete.
    static void* operator new(std::size_t size, qsizetype units) {
        return ::operator new(size + std::size_t(units) * sizeof(char16_t));
    }
    static void operator delete(void* p) { ::operator delete(p); }
    static void operator delete(void* p, qsizetype) { ::operator delete(p); }
};

inline QStringView LogInfo::view(Range r) const {
    return QStringView(d_->text() + r.start, r.length);
}
inline QStringView LogInfo::date() const { return view(d_->date); }
inline QStringView LogInfo::device() const { return view(d_->device); }
inline QStringView LogInfo::process() const { return view(d_->process); }
inline QStringView LogInfo::log() const { return view(d_->log); }
inline int64_t LogInfo::level() const { return d_->level; }
