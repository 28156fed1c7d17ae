#pragma once

#include "LogFilter.h"
#include "PresentedLine.h"

#include <cstdint>
#include <optional>

// Between presentation and the sinks: decides which record lines go on, by the
// session's LogFilter, whose quiet mode hides the block list. It only holds lines back
// on their way; it never deletes what a sink already shows. Notes and the separator
// always pass. Counts the record lines it held back since the filter was set.
// Main thread.
class FilterStage {
public:
    const LogFilter& filter() const { return filter_; }
    // A new filter over the stage's block list; the trigger state and the count begin again.
    void setFilter(LogFilter filter);
    // The block list the filter's quiet mode hides.
    void setBlockedProcesses(const QStringList& names);
    const QStringList& blockedProcesses() const { return filter_.blockedProcesses(); }

    // Whether the line goes on to the sinks. `device` is the line's stream; by default
    // the record's own device field.
    bool accept(const PresentedLine& line, const StreamDevice& device = {});
    qsizetype hidden() const { return pass_.hidden(); }

    // Whether the filter refuses the record, judged before it is presented, so a hidden
    // record costs no presentation; counted as held back. Only without triggers, which
    // must see every line in its turn, and never for the relay's separators.
    bool refusesUnpresented(const LogInfo& info, const StreamDevice& device);

    // Records may be judged ahead, elsewhere, by a copy of this filter: one without
    // triggers, which judges each record alone. Empty with triggers.
    std::optional<LogFilter> filterToJudgeAhead() const;
    // The answer of such a copy for the next record that reaches refusesUnpresented(),
    // taken instead of judging it again.
    void takeJudgement(bool shown) { judgement_ = shown ? Judgement::Shown : Judgement::Hidden; }

    // Goes on from `pass`, a pass of this filter over the lines before.
    void adopt(const LogFilterPass& pass);

private:
    enum class Judgement : uint8_t { None, Shown, Hidden, ShownPresenting };

    LogFilter filter_;
    Judgement judgement_ = Judgement::None;
    LogFilterPass pass_{filter_};
};
