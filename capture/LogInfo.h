#pragma once

#include <QAtomicInt>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

// The level word of a message, compared for exact, case-sensitive equality.
enum LogLevel : int32_t {
    LogLevelOther = 0,
    LogLevelNotice = 1,
    LogLevelWarning = 2,
    LogLevelError = 3,
};

// `word` is the level word as UTF-8 bytes.
LogLevel logLevelFromWord(std::string_view word);

// The same for the level word of a matched message, at `start` of `message` and
// `length` long: at least sixteen bytes of `message` end with its ">: ", which a byte
// follows. Compares whole words, without a branch on which word it is: messages of
// every level come mixed.
LogLevel logLevelOfHeader(std::string_view message, std::size_t start, std::size_t length);

// One parsed message. Immutable once built; copies share one body, so every receiver
// of a "DeviceLog" notification sees the same record. The body keeps the message's
// UTF-8 bytes, which a terminal or a file writes as they are, and decodes the UTF-16
// texts the first time one is asked for, so a record that is only written, or only
// compared by its process name's bytes, is never decoded. The views are valid while a
// copy of the record lives. A default-made record has empty texts and level 0.
// Any thread may read a record.
class LogInfo {
public:
    // A range of the message, in bytes or in UTF-16 code units.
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
    // Inline: a record is copied, moved and dropped several times on its way to a sink.
    LogInfo(const LogInfo& other) noexcept : d_(other.d_) {
        if (d_ == nullptr) return;
        if (isLent()) [[unlikely]] d_ = keptCopy(counted());
        else d_->ref.ref();
    }
    LogInfo(LogInfo&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
    LogInfo& operator=(LogInfo other) noexcept {
        std::swap(d_, other.d_);
        return *this;
    }
    ~LogInfo() {
        // The only copy left needs no locked decrement: no other copy can race with it.
        if (d_ && (d_->ref.loadAcquire() == 1 || !d_->ref.deref())) release(d_);
    }

    QStringView date() const;
    QStringView device() const;
    QStringView process() const;
    QStringView log() const;
    int64_t level() const { return d_ ? counted()->level : 0; }

    // The same texts as UTF-8 bytes, straight from the message.
    std::string_view dateUtf8() const { return bytes(kDate); }
    std::string_view deviceUtf8() const { return bytes(kDevice); }
    std::string_view processUtf8() const { return bytes(kProcess); }
    std::string_view logUtf8() const { return bytes(kLog); }

    // The body copies share, to tell a record from another without reading it; nullptr
    // for an empty record.
    const void* body() const { return isLent() ? owned(counted()) : d_; }

private:
    friend class LentLogInfo;
    // What every copy reads without a call: the count of copies, the level and the
    // message's bytes with the byte ranges of its groups.
    struct Counted {
        mutable QAtomicInt ref{1};
        int32_t level = 0;
        const char* utf8Start = "";
        Range bytes[4];
    };
    struct Data;
    // A lent record (LentLogInfo) points to a header that reads the message where it
    // was parsed, until a copy gives it a body of its own. Its pointer has the lowest
    // bit set, so telling it apart reads no memory: a body often comes from another
    // thread, and is not yet in this one's cache.
    static constexpr std::uintptr_t kLentBit = 1;
    bool isLent() const { return reinterpret_cast<std::uintptr_t>(d_) & kLentBit; }
    const Counted* counted() const {
        return reinterpret_cast<const Counted*>(reinterpret_cast<std::uintptr_t>(d_) & ~kLentBit);
    }
    // The lent record's own body, made the first time it is asked for.
    static const Counted* owned(const Counted* lent);
    // A counted reference to it, for a copy.
    static const Counted* keptCopy(const Counted* lent);
    static void release(const Counted* body);
    const Data* data() const;
    enum Field : int { kDate, kDevice, kProcess, kLog };
    static const Data* emptyData();
    QStringView text(Field field) const;
    std::string_view bytes(Field field) const {
        if (!d_) return {"", 0};
        const Counted* c = counted();
        const Range& r = c->bytes[field];
        return {c->utf8Start + r.start, std::size_t(r.length)};
    }

    const Counted* d_ = nullptr;  // nullptr: an empty record
};

// A record lent to the observers of one delivery. Its texts stay in the message it was
// parsed from, so an observer that only looks at it costs neither an allocation nor a
// copy; the first copy of it (an observer that keeps the record) copies the message into
// a body of its own, which the lent record and every later copy then share.
// Thread: the one that lends it; the message must outlive it, the copies need not.
class LentLogInfo {
public:
    LentLogInfo(std::string_view message, LogInfo::Range date, LogInfo::Range device,
                LogInfo::Range process, int32_t level, LogInfo::Range log);
    ~LentLogInfo();
    LentLogInfo(const LentLogInfo&) = delete;
    LentLogInfo& operator=(const LentLogInfo&) = delete;

    const LogInfo& record() const { return record_; }

private:
    friend class LogInfo;
    struct Header {
        LogInfo::Counted counted;
        qsizetype size;
        mutable std::atomic<const LogInfo::Counted*> owned{nullptr};
    };
    Header header_;
    LogInfo record_;
};
