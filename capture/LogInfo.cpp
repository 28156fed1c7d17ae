#include "LogInfo.h"

#include "Utf8.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <utility>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

LogLevel logLevelFromWord(std::string_view word) {
    if (word == "Notice") return LogLevelNotice;
    if (word == "Warning") return LogLevelWarning;
    if (word == "Error") return LogLevelError;
    return LogLevelOther;
}

namespace {

// Eight bytes from `p`, the first in the lowest bits.
constexpr uint64_t word8(const char* p) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = w << 8 | uint8_t(p[i]);
    return w;
}

uint64_t load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

}  // namespace

LogLevel logLevelOfHeader(std::string_view message, std::size_t start, std::size_t length) {
    // The eight bytes that end with ">: " hold all of "Error" and the tails of the longer
    // words; the bytes before them the heads.
    const char* end = message.data() + start + length + 3;
    const uint64_t last = load8(end - 8), before = load8(end - 16);
    const bool error = (length == 5) & (last == word8("Error>: "));
    const bool notice = (length == 6) & (last == word8("otice>: ")) & (before >> 56 == 'N');
    const bool warning = (length == 7) & (last == word8("rning>: ")) & (before >> 48 == word8("Wa\0\0\0\0\0\0"));
    return LogLevel(error * LogLevelError + warning * LogLevelWarning + notice * LogLevelNotice);
}

// One allocation: this header, then room for as many UTF-16 code units as the message
// has bytes, then the UTF-8 bytes. The byte ranges are fixed when the record is made;
// the UTF-16 ranges are written once, by the decode, before `decoded` is set.
struct LogInfo::Data : Counted {
    mutable Range units[4];
    qsizetype size = 0;  // of the message, in bytes
    mutable std::atomic<bool> decoded{false};

    char16_t* text() const { return reinterpret_cast<char16_t*>(const_cast<Data*>(this) + 1); }
    char* utf8() const { return reinterpret_cast<char*>(text() + size); }
    std::string_view message() const { return {utf8(), std::size_t(size)}; }

    void decodeOnce() const;
    void decode() const;

    static void* operator new(std::size_t header, qsizetype size);
    static void operator delete(void* p);
    static void operator delete(void* p, qsizetype) { operator delete(p); }
};

namespace {

// Bodies are kept for reuse, a few of each size on each thread: a stream makes and
// drops one a message, and the general allocator's path for blocks of this size costs
// as much as the rest of the record. Each block starts with its size class.
class BodyPool {
public:
#ifdef __SANITIZE_ADDRESS__
    static constexpr std::size_t kKept = 0;  // every use after free stays visible
#else
    static constexpr std::size_t kKept = 64;
#endif
    static constexpr std::size_t kGranule = 256, kClasses = 16;
    static constexpr std::size_t kPrefix = alignof(std::max_align_t);

    ~BodyPool();

    void* take(std::size_t bytes) {
        const std::size_t sizeClass = classOf(bytes);
        if (sizeClass >= kClasses || !heads_[sizeClass]) return fresh(bytes);
        void* block = std::exchange(heads_[sizeClass], heads_[sizeClass]->next);
        --counts_[sizeClass];
        *static_cast<std::size_t*>(block) = sizeClass;  // the link overwrote it
        return static_cast<unsigned char*>(block) + kPrefix;
    }
    void give(void* body) {
        void* block = static_cast<unsigned char*>(body) - kPrefix;
        const std::size_t sizeClass = *static_cast<std::size_t*>(block);
        if (sizeClass >= kClasses || counts_[sizeClass] >= kKept) return release(body);
        heads_[sizeClass] = new (block) Free{heads_[sizeClass]};
        ++counts_[sizeClass];
    }

    // A block of the body's size class, outside any pool.
    static void* fresh(std::size_t bytes) {
        const std::size_t sizeClass = classOf(bytes);
        void* block = new unsigned char[sizeClass < kClasses ? (sizeClass + 1) * kGranule : kPrefix + bytes];
        *static_cast<std::size_t*>(block) = sizeClass;
        return static_cast<unsigned char*>(block) + kPrefix;
    }
    static void release(void* body) { delete[] (static_cast<unsigned char*>(body) - kPrefix); }

private:
    struct Free {
        Free* next;
    };
    static std::size_t classOf(std::size_t bytes) { return (kPrefix + bytes - 1) / kGranule; }

    Free* heads_[kClasses] = {};
    std::size_t counts_[kClasses] = {};
};

// A body freed on another thread than the one that made it joins that thread's pool.
thread_local BodyPool bodyPool;
// Set once the thread's pool is gone: a record that outlives it (a static one, say)
// still comes and goes, outside the pool.
thread_local bool bodyPoolGone = false;

BodyPool::~BodyPool() {
    for (Free* head : heads_)
        while (head) delete[] reinterpret_cast<unsigned char*>(std::exchange(head, head->next));
    bodyPoolGone = true;
}

}  // namespace

void* LogInfo::Data::operator new(std::size_t header, qsizetype size) {
    const std::size_t bytes = header + std::size_t(size) * (sizeof(char16_t) + 1);
    return bodyPoolGone ? BodyPool::fresh(bytes) : bodyPool.take(bytes);
}

void LogInfo::Data::operator delete(void* p) {
    if (bodyPoolGone) return BodyPool::release(p);
    bodyPool.give(p);
}

LogInfo LogInfo::fromUtf8(std::string_view message, Range date, Range device, Range process,
                          int32_t level, Range log) {
    auto* data = new (qsizetype(message.size())) Data;
    data->size = qsizetype(message.size());
    std::memcpy(data->utf8(), message.data(), message.size());
    data->utf8Start = data->utf8();
    data->bytes[kDate] = date, data->bytes[kDevice] = device;
    data->bytes[kProcess] = process, data->bytes[kLog] = log;
    data->level = level;
    LogInfo info;
    info.d_ = data;
    return info;
}

LogInfo::LogInfo(QStringView date, QStringView device, QStringView process, int32_t level,
                 QStringView log) {
    const QStringView parts[4] = {date, device, process, log};
    std::string message;
    Range ranges[4];
    for (int i = 0; i < 4; ++i) {
        const QByteArray utf8 = parts[i].toUtf8();
        ranges[i] = {qsizetype(message.size()), utf8.size()};
        message.append(utf8.constData(), std::size_t(utf8.size()));
    }
    *this = fromUtf8(message, ranges[kDate], ranges[kDevice], ranges[kProcess], level,
                     ranges[kLog]);
}

// What an empty record reads: made once and kept for the process.
const LogInfo::Data* LogInfo::emptyData() {
    static const Data* const empty = [] {
        auto* d = new (0) Data;
        d->decoded.store(true);
        return d;
    }();
    return empty;
}

void LogInfo::release(const Counted* body) { delete static_cast<const Data*>(body); }

// An empty or moved-from record reads as the empty one.
const LogInfo::Data* LogInfo::data() const {
    if (!d_) return emptyData();
    return static_cast<const Data*>(isLent() ? owned(counted()) : d_);
}

LentLogInfo::LentLogInfo(std::string_view message, LogInfo::Range date, LogInfo::Range device,
                         LogInfo::Range process, int32_t level, LogInfo::Range log)
    : header_{{1, level, message.data(), {date, device, process, log}}, qsizetype(message.size())} {
    record_.d_ = reinterpret_cast<const LogInfo::Counted*>(
        reinterpret_cast<std::uintptr_t>(&header_.counted) | LogInfo::kLentBit);
}

LentLogInfo::~LentLogInfo() {
    record_.d_ = header_.owned.load(std::memory_order_relaxed);  // dropped with the record
}

const LogInfo::Counted* LogInfo::owned(const Counted* lent) {
    static_assert(std::is_standard_layout_v<LentLogInfo::Header>);
    const auto* header = reinterpret_cast<const LentLogInfo::Header*>(lent);
    if (const Counted* body = header->owned.load(std::memory_order_acquire)) return body;
    const Range* r = lent->bytes;
    LogInfo made = fromUtf8({lent->utf8Start, std::size_t(header->size)}, r[kDate], r[kDevice],
                            r[kProcess], lent->level, r[kLog]);
    // Lent records stay on their thread; the exchange only keeps a stray reader sound.
    const Counted* expected = nullptr;
    if (header->owned.compare_exchange_strong(expected, made.d_, std::memory_order_acq_rel))
        return std::exchange(made.d_, nullptr);
    return expected;
}

const LogInfo::Counted* LogInfo::keptCopy(const Counted* lent) {
    const Counted* body = owned(lent);
    body->ref.ref();
    return body;
}

QStringView LogInfo::text(Field field) const {
    const Data* d = data();
    if (!d->decoded.load(std::memory_order_acquire)) d->decodeOnce();
    const Range& r = d->units[field];
    return QStringView(d->text() + r.start, r.length);
}

QStringView LogInfo::date() const { return text(kDate); }
QStringView LogInfo::device() const { return text(kDevice); }
QStringView LogInfo::process() const { return text(kProcess); }
QStringView LogInfo::log() const { return text(kLog); }

// The lock only keeps a reader on another thread from seeing half a text. Threads that
// decode records of their own at once (a replay's filter) take locks of their own: one
// of a few, chosen by the record's address.
void LogInfo::Data::decodeOnce() const {
    static std::mutex locks[64];
    std::lock_guard guard(locks[(reinterpret_cast<std::uintptr_t>(this) / alignof(Data)) % 64]);
    if (decoded.load(std::memory_order_relaxed)) return;
    decode();
    decoded.store(true, std::memory_order_release);
}

void LogInfo::Data::decode() const {
    const std::string_view bytesOf = message();
    // UTF-8 never takes fewer bytes than UTF-16 takes code units.
    const qsizetype total = Utf8::decodeValid(bytesOf, text()) - text();
    if (total == size) {  // ASCII: bytes and code units agree
        for (int i = 0; i < 4; ++i) units[i] = bytes[i];
        return;
    }
    // The groups come in message order; count code units up to each boundary.
    std::size_t at = 0;
    qsizetype at16 = 0;
    auto position = [&](qsizetype byte) {
        at16 += qsizetype(Utf8::utf16Length(bytesOf.substr(at, std::size_t(byte) - at)));
        at = std::size_t(byte);
        return at16;
    };
    for (int i = kDate; i < kLog; ++i) {
        const qsizetype start = position(bytes[i].start);
        units[i] = {start, position(bytes[i].start + bytes[i].length) - start};
    }
    // The header is short and the text long: the text's end is counted from the end.
    const qsizetype logStart = position(bytes[kLog].start);
    const std::size_t logEnd = std::size_t(bytes[kLog].start + bytes[kLog].length);
    const qsizetype tail = qsizetype(Utf8::utf16Length(bytesOf.substr(logEnd)));
    units[kLog] = {logStart, total - tail - logStart};
}
