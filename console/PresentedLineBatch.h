#pragma once

#include "LogFilter.h"
#include "LogInfo.h"
#include "Presentation.h"
#include "SyslogReader.h"
#include "TerminalSinkFormat.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A replay's records of one batch, made and presented ahead of their turn: for each,
// what the session's filter judged of it, what presentation makes of it, and the bytes
// each form of terminal sink writes for its line. The session takes these answers for
// a record it is handed when it is the one prepared next, so its thread neither
// presents the record nor reads its bytes. Filled on one thread, then read on another;
// the views are valid until the batch is filled anew.
class PresentedLineBatch {
public:
    // The forms of terminal sink a batch holds bytes for, at most.
    static constexpr std::size_t kMaxFormats = 2;
    // What presentation makes of a record.
    enum class Kind : uint8_t { Nothing, Separator, Line };
    struct Entry {
        const void* body;  // the record's, to know it again by
        uint8_t judged;    // LogFilter::judge(), or FilterStage::kPassesUnjudged
        Kind kind;
        // Where the record's line is in the bytes of each form; empty unless a Line
        // that the filter may show.
        std::array<uint32_t, kMaxFormats> begin{}, end{};
    };

    std::span<const LogInfo> records() const { return {records_.data(), entries_.size()}; }
    // The same, to be posted: a record sink may move them on.
    std::span<LogInfo> recordsToPost() { return {records_.data(), entries_.size()}; }
    std::size_t size() const { return entries_.size(); }
    const Entry& entry(std::size_t index) const { return entries_[index]; }
    // The index of `format` among the forms prepared, or -1.
    int formatIndex(const TerminalFormat& format) const;
    // The bytes of the record at `index` in the form at `formatIndex`.
    std::string_view bytes(int formatIndex, std::size_t index) const {
        const Entry& e = entries_[index];
        return std::string_view(bytes_[std::size_t(formatIndex)]).substr(e.begin[formatIndex], e.end[formatIndex] - e.begin[formatIndex]);
    }
    // Empties the batch; its records stay until the batch is filled anew, each dropped
    // as its place is taken, so the body freed is there for the record made next.
    void clear();

private:
    friend class LinePreparer;
    std::vector<TerminalFormat> formats_;
    std::vector<LogInfo> records_;  // past size(): those of before, not yet replaced
    std::vector<Entry> entries_;
    std::array<std::string, kMaxFormats> bytes_;
};

// Makes the records of parsed messages and prepares them into a batch, as the session
// of `options` and `filter` would present and judge them and as sinks of `formats`
// would write them. One for each thread: it keeps copies of its own.
class LinePreparer {
public:
    LinePreparer(const PresentationOptions& options, const LogFilter& filter,
                 std::vector<TerminalFormat> formats);

    void add(const SyslogReader::ParsedMessage& message, PresentedLineBatch& batch);

private:
    PresentationOptions options_;  // its cache of highlighted names is this thread's
    LogFilter filter_;
    std::vector<TerminalFormat> formats_;
};
