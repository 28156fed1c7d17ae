#include "FilterStage.h"

#include "Presentation.h"

#include <utility>

void FilterStage::setFilter(LogFilter filter) {
    const QStringList blocked = filter_.blockedProcesses();
    filter_ = std::move(filter);
    filter_.setBlockedProcesses(blocked);
    pass_ = LogFilterPass(filter_);
    judgement_ = Judgement::None;
}

void FilterStage::setBlockedProcesses(const QStringList& names) {
    filter_.setBlockedProcesses(names);
    pass_ = LogFilterPass(filter_);
}

bool FilterStage::accept(const PresentedLine& line, const StreamDevice& device) {
    if (line.kind() != PresentedLine::Kind::Record) return true;
    if (std::exchange(judgement_, Judgement::None) == Judgement::ShownPresenting) return true;
    return pass_.accept(line.info(), device);
}

void FilterStage::adopt(const LogFilterPass& pass) {
    pass_ = pass;
    pass_.rebind(filter_);
}

bool FilterStage::refusesUnpresented(const LogInfo& info, const StreamDevice& device) {
    switch (std::exchange(judgement_, Judgement::None)) {
    case Judgement::Pending:
        if (judged_ != kPassesUnjudged && !pass_.accept(judged_, device)) return true;
        judgement_ = Judgement::ShownPresenting;  // accept() passes its line unjudged
        return false;
    case Judgement::None:
    case Judgement::ShownPresenting:
        break;
    }
    if (filter_.hasTriggers() || Presentation::isRelayRecord(info)) return false;
    return !pass_.accept(info, device);
}

