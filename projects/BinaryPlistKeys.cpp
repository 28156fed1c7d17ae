#include "BinaryPlistKeys.h"

#include <cstdint>
#include <optional>

namespace {

constexpr qsizetype kHeaderSize = 8;   // "bplist00"
constexpr qsizetype kTrailerSize = 32;
constexpr uint8_t kDictType = 0xD;
constexpr uint8_t kAsciiStringType = 0x5;
constexpr uint8_t kUtf16StringType = 0x6;
constexpr uint8_t kUtf8StringType = 0x7;

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    // A big-endian unsigned number of `size` bytes at `at`.
    std::optional<uint64_t> number(uint64_t at, uint64_t size) const {
        if (size == 0 || size > 8 || at > uint64_t(bytes_.size()) || size > uint64_t(bytes_.size()) - at)
            return std::nullopt;
        uint64_t value = 0;
        for (uint64_t i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes_[qsizetype(at + i)]);
        return value;
    }

    // The element count of the object at `at` and where its contents start.
    std::optional<std::pair<uint64_t, uint64_t>> count(uint64_t at) const {
        const std::optional<uint64_t> marker = number(at, 1);
        if (!marker) return std::nullopt;
        const uint64_t low = *marker & 0xF;
        if (low != 0xF) return std::pair{low, at + 1};
        const std::optional<uint64_t> intMarker = number(at + 1, 1);
        if (!intMarker || (*intMarker >> 4) != 0x1) return std::nullopt;
        const uint64_t size = uint64_t(1) << (*intMarker & 0xF);
        const std::optional<uint64_t> value = number(at + 2, size);
        if (!value) return std::nullopt;
        return std::pair{*value, at + 2 + size};
    }

    // True when the string object at `at` holds a NUL character; not a string: false.
    std::optional<bool> stringHasNul(uint64_t at) const {
        const std::optional<uint64_t> marker = number(at, 1);
        if (!marker) return std::nullopt;
        const uint64_t type = *marker >> 4;
        if (type != kAsciiStringType && type != kUtf16StringType && type != kUtf8StringType) return false;
        const auto counted = count(at);
        if (!counted) return std::nullopt;
        const uint64_t unit = type == kUtf16StringType ? 2 : 1;
        const auto [length, start] = *counted;
        if (length > uint64_t(bytes_.size()) / unit) return std::nullopt;
        for (uint64_t i = 0; i < length; ++i) {
            const std::optional<uint64_t> c = number(start + i * unit, unit);
            if (!c) return std::nullopt;
            if (*c == 0) return true;
        }
        return false;
    }

    qsizetype size() const { return bytes_.size(); }

private:
    QByteArrayView bytes_;
};

}  // namespace

bool binaryPlistHasUnsafeKeys(QByteArrayView bytes) {
    if (bytes.size() < kHeaderSize + kTrailerSize) return true;
    const Reader r(bytes);
    const uint64_t trailer = uint64_t(bytes.size() - kTrailerSize);
    const std::optional<uint64_t> offsetSize = r.number(trailer + 6, 1);
    const std::optional<uint64_t> refSize = r.number(trailer + 7, 1);
    const std::optional<uint64_t> objects = r.number(trailer + 8, 8);
    const std::optional<uint64_t> table = r.number(trailer + 24, 8);
    if (!offsetSize || !refSize || !objects || !table || *offsetSize == 0 || *offsetSize > 8 ||
        *refSize == 0 || *refSize > 8 || *objects > uint64_t(bytes.size()))
        return true;
    const auto objectAt = [&](uint64_t index) -> std::optional<uint64_t> {
        if (index >= *objects) return std::nullopt;
        return r.number(*table + index * *offsetSize, *offsetSize);
    };
    // Every object of the table once, so a graph with cycles costs no more than its size.
    for (uint64_t index = 0; index < *objects; ++index) {
        const std::optional<uint64_t> at = objectAt(index);
        if (!at) return true;
        const std::optional<uint64_t> marker = r.number(*at, 1);
        if (!marker) return true;
        if ((*marker >> 4) != kDictType) continue;
        const auto counted = r.count(*at);
        if (!counted || counted->first > uint64_t(bytes.size())) return true;
        for (uint64_t k = 0; k < counted->first; ++k) {
            const std::optional<uint64_t> keyRef = r.number(counted->second + k * *refSize, *refSize);
            if (!keyRef) return true;
            const std::optional<uint64_t> keyAt = objectAt(*keyRef);
            if (!keyAt) return true;
            const std::optional<bool> nul = r.stringHasNul(*keyAt);
            if (!nul || *nul) return true;
        }
    }
    return false;
}
