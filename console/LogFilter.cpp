#include "LogFilter.h"

namespace {

bool anyHeld(const LogInfo& info, const QList<TextMatch>& list) {
    for (const TextMatch& m : list)
        if (LogFilter::holds(info, m)) return true;
    return false;
}

bool anyNamed(const LogInfo& info, const QList<TextMatch>& list) {
    for (const TextMatch& m : list) {
        const std::optional<bool> byBytes = m.matchesNameUtf8(info.processUtf8());
        if (byBytes ? *byBytes : m.matchesName(info.process(), TextMatch::Subject::ValidUtf16)) return true;
    }
    return false;
}

}  // namespace

void LogFilter::setBlockedProcesses(const QStringList& names) {
    blockedUtf8_.clear();
    blockedSketch_.reset();
    blocked_ = names;
    for (const QString& name : blocked_) {
        std::string utf8 = name.toStdString();
        if (!utf8.empty()) blockedSketch_.set(sketch(utf8));
        blockedUtf8_.insert(std::move(utf8));
    }
}

bool LogFilter::isBlocked(std::string_view processUtf8) const {
    if (processUtf8.empty()) return blockedUtf8_.contains(std::string_view());
    return blockedSketch_.test(sketch(processUtf8)) && blockedUtf8_.find(processUtf8) != blockedUtf8_.end();
}

std::optional<int32_t> LogFilter::levelNamed(QStringView name) {
    static constexpr struct {
        QStringView name;
        int32_t level;
    } kNames[] = {{u"any", LogLevelOther},    {u"0", LogLevelOther},
                  {u"notice", LogLevelNotice}, {u"1", LogLevelNotice},
                  {u"warning", LogLevelWarning}, {u"2", LogLevelWarning},
                  {u"error", LogLevelError},   {u"3", LogLevelError}};
    for (const auto& n : kNames)
        if (name.compare(n.name, Qt::CaseInsensitive) == 0) return n.level;
    return std::nullopt;
}

bool LogFilter::holds(const LogInfo& info, const TextMatch& m) {
    const std::optional<bool> inLog = m.foundInUtf8(info.logUtf8());
    if (inLog ? *inLog : m.foundIn(info.log(), TextMatch::Subject::ValidUtf16)) return true;
    const std::optional<bool> inProcess = m.foundInUtf8(info.processUtf8());
    return inProcess ? *inProcess : m.foundIn(info.process(), TextMatch::Subject::ValidUtf16);
}

bool LogFilter::isDevice(const LogInfo& info, const StreamDevice& device) const {
    const bool own = device.udid.isEmpty() && device.name.isEmpty();
    for (const QString& d : devices) {
        if (own ? d.compare(info.device(), deviceCase) == 0
                : d.compare(device.udid, deviceCase) == 0 || d.compare(device.name, deviceCase) == 0)
            return true;
    }
    return false;
}

bool LogFilter::matches(const LogInfo& info, const StreamDevice& device) const {
    if (quiet && isBlocked(info.processUtf8())) return false;
    if (info.level() < minimumLevel) return false;
    if (!processes.isEmpty() && !anyNamed(info, processes)) return false;
    if (anyNamed(info, hiddenProcesses)) return false;
    if (!devices.isEmpty() && !isDevice(info, device)) return false;
    if (!texts.isEmpty()) {
        if (everyText) {
            for (const TextMatch& m : texts)
                if (!holds(info, m)) return false;
        } else if (!anyHeld(info, texts)) {
            return false;
        }
    }
    return !anyHeld(info, hiddenTexts);
}

bool LogFilter::isOpen() const {
    return processes.isEmpty() && hiddenProcesses.isEmpty() && minimumLevel <= LogLevelOther &&
           texts.isEmpty() && hiddenTexts.isEmpty() && devices.isEmpty() && !hasTriggers();
}

QString LogFilter::error() const {
    for (const QList<TextMatch>* list :
         {&processes, &hiddenProcesses, &texts, &hiddenTexts, &triggers, &untriggers})
        for (const TextMatch& m : *list)
            if (!m.isValid()) return m.error();
    return {};
}

uint8_t LogFilter::judge(const LogInfo& info, const StreamDevice& device) const {
    return (matches(info, device) ? kMatches : 0) | (anyHeld(info, triggers) ? kTrigger : 0) |
           (anyHeld(info, untriggers) ? kUntrigger : 0);
}

template <typename Trigger, typename Untrigger>
bool LogFilterPass::triggered(const StreamDevice& device, Trigger trigger, Untrigger untrigger) {
    // Without a trigger, showing is on from the start; an untrigger turns it off, and
    // the next trigger on again. The record that triggers is shown, the one that
    // untriggers is not.
    auto it = showing_.find(device.udid);
    if (it == showing_.end()) it = showing_.insert(device.udid, filter_->triggers.isEmpty());
    if (!*it && trigger()) *it = true;
    else if (*it && untrigger()) *it = false;
    return *it;
}

bool LogFilterPass::accept(const LogInfo& info, const StreamDevice& device) {
    const bool shown = (!filter_->hasTriggers() ||
                        triggered(device, [&] { return anyHeld(info, filter_->triggers); },
                                  [&] { return anyHeld(info, filter_->untriggers); })) &&
                       filter_->matches(info, device);
    if (!shown) ++hidden_;
    return shown;
}

bool LogFilterPass::accept(uint8_t judged, const StreamDevice& device) {
    const bool shown = (!filter_->hasTriggers() ||
                        triggered(device, [=] { return (judged & LogFilter::kTrigger) != 0; },
                                  [=] { return (judged & LogFilter::kUntrigger) != 0; })) &&
                       (judged & LogFilter::kMatches) != 0;
    if (!shown) ++hidden_;
    return shown;
}
