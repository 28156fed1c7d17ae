#pragma once

#include "LogInfo.h"
#include "TextMatch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

// The device a record's stream comes from: its udid and the name it reported at
// attach (the udid where it had none). Left empty, the device is the record's own
// device field, as for a replayed record.
struct StreamDevice {
    QString udid;
    QString name;
    QString model;    // such as iPhone14,2
    QString version;  // of iOS
};

// What the user narrows the log to, as one value shared by the window and the
// terminal. An empty filter with `quiet` on hides what the console has always hidden:
// the blocked processes. Build it, then read it from any thread.
class LogFilter {
public:
    QList<TextMatch> processes;        // show only these (any of); none: every process
    QList<TextMatch> hiddenProcesses;  // never show these
    int32_t minimumLevel = LogLevelOther;
    QList<TextMatch> texts;            // in the process name or the message
    bool everyText = false;            // all of `texts` must occur, not just one
    QList<TextMatch> hiddenTexts;
    QStringList devices;               // udids or names; none: every device
    Qt::CaseSensitivity deviceCase = Qt::CaseSensitive;
    QList<TextMatch> triggers;         // showing starts at a record holding one
    QList<TextMatch> untriggers;       // and stops at a record holding one
    bool quiet = true;                 // the blocked processes stay hidden

    // Whole, case-sensitive process names that `quiet` hides.
    void setBlockedProcesses(const QStringList& names);
    const QStringList& blockedProcesses() const { return blocked_; }
    bool isBlocked(std::string_view processUtf8) const;

    // Everything but the triggers, which need the records before this one: see
    // LogFilterPass.
    bool matches(const LogInfo& info, const StreamDevice& device) const;
    bool hasTriggers() const { return !triggers.isEmpty() || !untriggers.isEmpty(); }

    // What a record holds for this filter, found apart from its order: whether it
    // matches, holds a trigger, holds an untrigger. Any thread.
    enum Judged : uint8_t { kMatches = 1, kTrigger = 2, kUntrigger = 4 };
    uint8_t judge(const LogInfo& info, const StreamDevice& device) const;
    // Whether nothing is narrowed beyond the block list.
    bool isOpen() const;
    // The first bad regular expression's message, or empty.
    QString error() const;

    // "notice", "warning", "error" (any case) or a level number 0 to 3; "any" is 0.
    static std::optional<int32_t> levelNamed(QStringView name);

    // Whether a record holds `m` in its process name or its message.
    static bool holds(const LogInfo& info, const TextMatch& m);

private:
    // Looked up by a record's UTF-8 process name, so a record is never decoded for it.
    struct Utf8Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view>()(v); }
    };
    bool isDevice(const LogInfo& info, const StreamDevice& device) const;
    // Most names are told apart from every blocked one by their length and first and last
    // bytes, which costs less than hashing the name.
    static std::size_t sketch(std::string_view name) {
        return (name.size() * 961 + std::size_t(uint8_t(name.front())) * 31 + uint8_t(name.back())) %
               kSketchBits;
    }
    static constexpr std::size_t kSketchBits = 1 << 14;

    QStringList blocked_;
    std::unordered_set<std::string, Utf8Hash, std::equal_to<>> blockedUtf8_;
    std::bitset<kSketchBits> blockedSketch_;
};

// One pass of a filter over records in their order: keeps the trigger state of each
// device and counts the lines it hides. One thread at a time.
class LogFilterPass {
public:
    explicit LogFilterPass(const LogFilter& filter) : filter_(&filter) {}
    // Goes on with an equal copy of the filter, such as the one of another thread.
    void rebind(const LogFilter& filter) { filter_ = &filter; }

    // Whether the record is shown. Triggers are looked for in every record, shown or not.
    bool accept(const LogInfo& info, const StreamDevice& device);
    // The same for a record that LogFilter::judge() judged, in its turn.
    bool accept(uint8_t judged, const StreamDevice& device);
    // Records refused so far.
    qsizetype hidden() const { return hidden_; }
    // Counts records that another pass of the same filter refused, before this one's.
    void countHidden(qsizetype refused) { hidden_ += refused; }

private:
    // `trigger` and `untrigger` say whether the record holds one; each is asked only
    // when its answer can change the state.
    template <typename Trigger, typename Untrigger>
    bool triggered(const StreamDevice& device, Trigger trigger, Untrigger untrigger);

    const LogFilter* filter_;
    QHash<QString, bool> showing_;  // by udid, for a filter with triggers
    qsizetype hidden_ = 0;
};
