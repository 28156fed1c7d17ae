#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <atomic>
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

// One parsed message. Immutable once built; copies share one body, so every receiver
// of a "DeviceLog" notification sees the same record. The body is one allocation that
// keeps the message's UTF-8 bytes and room for its UTF-16 text, decoded the first time
// a text is asked for: a record that nobody reads (one of a blocked process, say, whose
// name alone is compared) costs no decoding until it is read. The four texts are views into the
// body, valid while a copy of the record lives.
class LogInfo {
public:
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    LogInfo() = default;
    // Keeps the valid UTF-8 `message`; the ranges are byte ranges of its groups.
    static LogInfo fromUtf8(std::string_view message, Range date, Range device, Range process,
                            int32_t level, Range log);
    // A record of separate texts, as a test or a tool builds one.
    LogInfo(QStringView date, QStringView device, QStringView process, int32_t level,
            QStringView log);

    QStringView date() const;
    QStringView device() const;
    QStringView process() const;
    QStringView log() const;
    int64_t level() const;

private:
    struct Data;
    QStringView view(const Range Data::*range) const;

    QExplicitlySharedDataPointer<const Data> d_;
};

// The body: the UTF-16 text (room for as many code units as the message has bytes)
// right after it, then the UTF-8 bytes.
struct LogInfo::Data : QSharedData {
    // Byte ranges until the text is decoded, UTF-16 ranges after.
    mutable Range date, device, process, log;
    int32_t level = 0;
    qsizetype bytes = 0;
    mutable std::atomic<bool> decoded{false};

    char16_t* text() const { return reinterpret_cast<char16_t*>(const_cast<Data*>(this) + 1); }
    char* utf8() const { return reinterpret_cast<char*>(text() + bytes); }
    void decode() const;        // fills the text; called once, under decodeOnce's lock
    void decodeOnce() const;

    // Room for `bytes` of UTF-8 and as many code units; freed by the matching delete.
    static void* operator new(std::size_t size, qsizetype bytes) {
        return ::operator new(size + std::size_t(bytes) * (sizeof(char16_t) + 1));
    }
    static void operator delete(void* p) { ::operator delete(p); }
    static void operator delete(void* p, qsizetype) { ::operator delete(p); }
};

inline QStringView LogInfo::view(const Range Data::*range) const {
    const Data* d = d_.data();
    if (!d->decoded.load(std::memory_order_acquire)) d->decodeOnce();
    const Range& r = d->*range;
    return QStringView(d->text() + r.start, r.length);
}
inline QStringView LogInfo::date() const { return view(&Data::date); }
inline QStringView LogInfo::device() const { return view(&Data::device); }
inline QStringView LogInfo::process() const { return view(&Data::process); }
inline QStringView LogInfo::log() const { return view(&Data::log); }
inline int64_t LogInfo::level() const { return d_->level; }
