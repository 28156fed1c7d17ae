#include "PlistGuard.h"

#include "OldStylePlist.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype kHeaderSize = 8;   // "bplist00"
constexpr qsizetype kTrailerSize = 32;
constexpr uint8_t kArrayType = 0xA;
constexpr uint8_t kSetType = 0xC;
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

// The object table as the trailer describes it.
struct Table {
    uint64_t offsetSize = 0;
    uint64_t refSize = 0;
    uint64_t objects = 0;
    uint64_t top = 0;
    uint64_t start = 0;
};

std::optional<Table> readTable(const Reader& r) {
    if (r.size() < kHeaderSize + kTrailerSize) return std::nullopt;
    const uint64_t trailer = uint64_t(r.size() - kTrailerSize);
    const auto offsetSize = r.number(trailer + 6, 1);
    const auto refSize = r.number(trailer + 7, 1);
    const auto objects = r.number(trailer + 8, 8);
    const auto top = r.number(trailer + 16, 8);
    const auto start = r.number(trailer + 24, 8);
    if (!offsetSize || !refSize || !objects || !top || !start || *offsetSize == 0 ||
        *offsetSize > 8 || *refSize == 0 || *refSize > 8 || *objects > uint64_t(r.size()) ||
        *top >= *objects)
        return std::nullopt;
    return Table{*offsetSize, *refSize, *objects, *top, *start};
}

// Where the references of a container start and how many there are; no container: 0.
struct Children {
    uint64_t first = 0;
    uint64_t count = 0;
};

class Graph {
public:
    Graph(const Reader& r, const Table& t) : r_(r), t_(t) {}

    std::optional<uint64_t> offset(uint64_t index) const {
        if (index >= t_.objects) return std::nullopt;
        return r_.number(t_.start + index * t_.offsetSize, t_.offsetSize);
    }

    std::optional<uint64_t> ref(const Children& c, uint64_t i) const {
        return r_.number(c.first + i * t_.refSize, t_.refSize);
    }

    std::optional<Children> children(uint64_t index) const {
        const auto at = offset(index);
        if (!at) return std::nullopt;
        const auto marker = r_.number(*at, 1);
        if (!marker) return std::nullopt;
        const uint64_t type = *marker >> 4;
        if (type != kArrayType && type != kSetType && type != kDictType) return Children{};
        const auto counted = r_.count(*at);
        if (!counted || counted->first > uint64_t(r_.size())) return std::nullopt;
        return Children{counted->second, type == kDictType ? counted->first * 2 : counted->first};
    }

private:
    const Reader& r_;
    const Table& t_;
};

bool keysHaveNoNul(const Reader& r, const Table& t, const Graph& g) {
    for (uint64_t index = 0; index < t.objects; ++index) {
        const auto at = g.offset(index);
        if (!at) return false;
        const auto marker = r.number(*at, 1);
        if (!marker) return false;
        if ((*marker >> 4) != kDictType) continue;
        const auto counted = r.count(*at);
        if (!counted || counted->first > uint64_t(r.size())) return false;
        const Children keys{counted->second, counted->first};
        for (uint64_t k = 0; k < keys.count; ++k) {
            const auto keyRef = g.ref(keys, k);
            const auto keyAt = keyRef ? g.offset(*keyRef) : std::nullopt;
            const auto nul = keyAt ? r.stringHasNul(*keyAt) : std::nullopt;
            if (!nul || *nul) return false;
        }
    }
    return true;
}

// Walks the graph from the top object depth-first, without recursion, and counts the
// nodes it unfolds into; each object's count is kept, so shared objects cost once.
bool graphIsBounded(const Reader& r, const Table& t, const Graph& g) {
    // A tree whose containers share nothing unfolds into at most one node per reference,
    // and a reference takes at least a byte; four times that leaves room for sharing.
    const uint64_t maxNodes = std::max<uint64_t>(uint64_t(r.size()) * 4, 1 << 20);
    enum : uint8_t { kNew, kOpen, kDone };
    std::vector<uint8_t> state(t.objects, kNew);
    std::vector<uint64_t> nodes(t.objects, 0);
    struct Frame {
        uint64_t index;
        Children children;
        uint64_t next = 0;
        uint64_t nodes = 1;
    };
    std::vector<Frame> stack;
    const auto open = [&](uint64_t index) {
        const auto c = g.children(index);
        if (!c || stack.size() >= size_t(kMaxPlistDepth)) return false;
        state[index] = kOpen;
        stack.push_back({index, *c});
        return true;
    };
    if (!open(t.top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.children.count) {
            const auto child = g.ref(f.children, f.next++);
            if (!child || *child >= t.objects || state[*child] == kOpen) return false;  // a cycle
            if (state[*child] == kDone) {
                f.nodes += nodes[*child];
                if (f.nodes > maxNodes) return false;
            } else if (!open(*child)) {
                return false;
            }
            continue;
        }
        const Frame done = f;
        stack.pop_back();
        state[done.index] = kDone;
        nodes[done.index] = done.nodes;
        if (!stack.empty()) {
            stack.back().nodes += done.nodes;
            if (stack.back().nodes > maxNodes) return false;
        }
    }
    return true;
}

}  // namespace

bool binaryPlistIsSafe(QByteArrayView bytes) {
    const Reader r(bytes);
    const std::optional<Table> t = readTable(r);
    if (!t) return false;
    const Graph g(r, *t);
    return keysHaveNoNul(r, *t, g) && graphIsBounded(r, *t, g);
}

bool xmlPlistIsSafe(QByteArrayView bytes) {
    int depth = 0;
    for (qsizetype i = bytes.indexOf('<'); i >= 0; i = bytes.indexOf('<', i + 1)) {
        const QByteArrayView tag = bytes.sliced(i + 1);
        const bool closing = tag.startsWith('/');
        const QByteArrayView name = closing ? tag.sliced(1) : tag;
        const qsizetype nameLength = name.startsWith("array") ? 5 : name.startsWith("dict") ? 4 : 0;
        if (nameLength == 0) continue;
        const qsizetype end = name.indexOf('>');
        if (end < 0) continue;
        if (closing) {
            --depth;
        } else if (name[end - 1] != '/' && ++depth > kMaxPlistDepth) {
            return false;
        }
    }
    return true;
}
