#pragma once

#include "LogFilter.h"
#include "PresentedLine.h"

#include <cstdint>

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

    // What a copy of the filter found in the next record that reaches
    // refusesUnpresented() (LogFilter::judge(), elsewhere and ahead of its turn), taken
    // instead of matching it again; kPassesUnjudged for a record that no filter judges
    // (the relay's own).
    static constexpr uint8_t kPassesUnjudged = 0x80;
    void takeJudgement(uint8_t judged) {
        judged_ = judged;
        judgement_ = Judgement::Pending;
    }

    // Whether the filter refuses a record that a copy of it judged ahead, in the record's
    // turn, for a caller that presented the line ahead too: a line it does not refuse
    // goes to the sinks without accept(). Counted as takeJudgement() and
    // refusesUnpresented() would count it.
    bool refusesJudged(uint8_t judged, const StreamDevice& device) {
        judgement_ = Judgement::None;
        return judged != kPassesUnjudged && !pass_.accept(judged, device);
    }

    // Goes on from `pass`, a pass of this filter over the lines before.
    void adopt(const LogFilterPass& pass);

private:
    enum class Judgement : uint8_t { None, Pending, ShownPresenting };

    LogFilter filter_;
    Judgement judgement_ = Judgement::None;
    uint8_t judged_ = 0;
    LogFilterPass pass_{filter_};
};
