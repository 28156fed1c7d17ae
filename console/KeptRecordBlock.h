#pragma once

#include "LogInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A run of a kept log's entries in one buffer: each one's level, device tag, flag and
// its record's four texts as UTF-8, back to back. Open, it is filled on the main thread;
// sealed, it never changes again and any thread may read it; packed, its buffer is
// compressed (a log's text takes about a fifth), and a Reader unpacks it once.
class KeptRecordBlock {
public:
    static constexpr int kCapacity = 1024;
    // Small enough to unpack within a slice of the main thread; a block of long
    // messages is sealed sooner.
    static constexpr std::size_t kFullBytes = 256 << 10;

    struct Entry {
        LogInfo record;  // empty for a note
        int tag = 0;
        bool always = false;
    };

    void add(const LogInfo& info, int tag, bool always);
    int size() const { return count_; }
    bool isFull() const { return count_ >= kCapacity || bytes_.size() >= kFullBytes; }

    bool isPacked() const { return packed_; }
    // The same entries, compressed; null if they could not be. Any thread, once the
    // block is sealed.
    std::shared_ptr<const KeptRecordBlock> packed() const;

    // Reads the entries of one block at a time, unpacking a packed block when it opens
    // it. One thread; the block it reads stays alive while it is open.
    class Reader {
    public:
        void open(const std::shared_ptr<const KeptRecordBlock>& block);
        Entry at(int index) const;

    private:
        std::shared_ptr<const KeptRecordBlock> block_;
        std::string unpacked_;
        std::vector<uint32_t> offsets_;
    };

private:
    struct Header;
    static Entry read(const char* at);

    std::string bytes_;              // the entries, or once packed their compressed form
    std::vector<uint32_t> offsets_;  // of each entry in bytes_, while not packed
    std::size_t rawSize_ = 0;        // of the entries, once packed
    int count_ = 0;
    bool packed_ = false;
};
