#include "FilterStage.h"

#include "Presentation.h"

void FilterStage::setFilter(LogFilter filter) {
    const QStringList blocked = filter_.blockedProcesses();
    filter_ = std::move(filter);
    filter_.setBlockedProcesses(blocked);
    pass_ = LogFilterPass(filter_);
}

void FilterStage::setBlockedProcesses(const QStringList& names) {
    filter_.setBlockedProcesses(names);
    pass_ = LogFilterPass(filter_);
}

bool FilterStage::accept(const PresentedLine& line, const StreamDevice& device) {
    return line.kind() != PresentedLine::Kind::Record || pass_.accept(line.info(), device);
}

void FilterStage::adopt(const LogFilterPass& pass) {
    pass_ = pass;
    pass_.rebind(filter_);
}

bool FilterStage::refusesUnpresented(const LogInfo& info, const StreamDevice& device) {
    if (filter_.hasTriggers() || Presentation::isRelayRecord(info)) return false;
    return !pass_.accept(info, device);
}
