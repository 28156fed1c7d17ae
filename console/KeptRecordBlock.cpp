#include "KeptRecordBlock.h"

#include <zstd.h>

#include <cstring>

// What precedes an entry's texts. Written and read byte for byte: entries are not aligned.
struct KeptRecordBlock::Header {
    int32_t level;
    int32_t tag;
    uint32_t lengths[4];  // date, device, process, log
    uint32_t always;      // as wide as the rest, so the header has no padding
};

namespace {

// The fastest level: a block is packed as it fills and unpacked at every re-filter.
constexpr int kPackLevel = 1;

template <typename T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

void KeptRecordBlock::add(const LogInfo& info, int tag, bool always) {
    const std::string_view parts[4] = {info.dateUtf8(), info.deviceUtf8(), info.processUtf8(), info.logUtf8()};
    Header header{int32_t(info.level()), tag, {}, uint32_t(always)};
    for (int i = 0; i < 4; ++i) header.lengths[i] = uint32_t(parts[i].size());
    if (offsets_.empty()) offsets_.reserve(kCapacity);
    offsets_.push_back(uint32_t(bytes_.size()));
    bytes_.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string_view part : parts) bytes_.append(part);
    ++count_;
}

std::shared_ptr<const KeptRecordBlock> KeptRecordBlock::packed() const {
    auto block = std::make_shared<KeptRecordBlock>();
    block->count_ = count_;
    block->rawSize_ = bytes_.size();
    block->packed_ = true;
    block->bytes_.resize(ZSTD_compressBound(bytes_.size()));
    const std::size_t size = ZSTD_compress(block->bytes_.data(), block->bytes_.size(), bytes_.data(),
                                           bytes_.size(), kPackLevel);
    if (ZSTD_isError(size)) return nullptr;
    block->bytes_.resize(size);
    block->bytes_.shrink_to_fit();
    return block;
}

KeptRecordBlock::Entry KeptRecordBlock::read(const char* at) {
    const Header header = load<Header>(at);
    Entry entry{{}, header.tag, header.always != 0};
    if (header.tag < 0) return entry;  // a note's text is kept apart
    LogInfo::Range ranges[4];
    qsizetype start = 0;
    for (int i = 0; i < 4; ++i) {
        ranges[i] = {start, qsizetype(header.lengths[i])};
        start += header.lengths[i];
    }
    // The texts were cut at ASCII delimiters of valid UTF-8, so each is valid UTF-8.
    entry.record = LogInfo::fromUtf8(std::string_view(at + sizeof header, std::size_t(start)), ranges[0],
                                     ranges[1], ranges[2], header.level, ranges[3]);
    return entry;
}

void KeptRecordBlock::Reader::open(const std::shared_ptr<const KeptRecordBlock>& block) {
    if (block == block_) return;
    block_ = block;
    offsets_.clear();
    if (!block_->packed_) return;  // read in place
    unpacked_.resize(block_->rawSize_);
    ZSTD_decompress(unpacked_.data(), unpacked_.size(), block_->bytes_.data(), block_->bytes_.size());
    offsets_.reserve(std::size_t(block_->count_));
    for (std::size_t at = 0; offsets_.size() < std::size_t(block_->count_);) {
        if (offsets_.empty()) offsets_.reserve(kCapacity);
    offsets_.push_back(uint32_t(at));
        const Header header = load<Header>(unpacked_.data() + at);
        at += sizeof header;
        for (const uint32_t length : header.lengths) at += length;
    }
}

KeptRecordBlock::Entry KeptRecordBlock::Reader::at(int index) const {
    if (!block_->packed_) return read(block_->bytes_.data() + block_->offsets_[std::size_t(index)]);
    return read(unpacked_.data() + offsets_[std::size_t(index)]);
}
