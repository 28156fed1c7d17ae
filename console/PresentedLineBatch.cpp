#include "PresentedLineBatch.h"

#include "FilterStage.h"

#include <algorithm>
#include <optional>

int PresentedLineBatch::formatIndex(const TerminalFormat& format) const {
    const auto found = std::find(formats_.begin(), formats_.end(), format);
    return found == formats_.end() ? -1 : int(found - formats_.begin());
}

void PresentedLineBatch::clear() {
    entries_.clear();
    for (std::string& bytes : bytes_) bytes.clear();
}

LinePreparer::LinePreparer(const PresentationOptions& options, const LogFilter& filter,
                           std::vector<TerminalFormat> formats)
    : options_(options), filter_(filter), formats_(std::move(formats)) {
    formats_.resize(std::min(formats_.size(), PresentedLineBatch::kMaxFormats));
}

void LinePreparer::add(const SyslogReader::ParsedMessage& message, PresentedLineBatch& batch) {
    if (batch.formats_ != formats_) batch.formats_ = formats_;
    const std::size_t index = batch.entries_.size();
    if (index == batch.records_.size()) batch.records_.emplace_back();
    LogInfo& info = batch.records_[index];
    info = message.record();
    PresentedLineBatch::Entry& entry = batch.entries_.emplace_back();
    entry.body = info.body();
    const bool relay = Presentation::isRelayRecord(info);
    entry.judged = relay ? FilterStage::kPassesUnjudged : filter_.judge(info, StreamDevice{});
    const std::optional<PresentedLine> line = Presentation::presentBorrowing(info, options_);
    entry.kind = !line ? PresentedLineBatch::Kind::Nothing
                 : line->kind() == PresentedLine::Kind::Separator ? PresentedLineBatch::Kind::Separator
                                                                  : PresentedLineBatch::Kind::Line;
    // A line the filter refuses whatever came before is never written.
    const bool mayShow = filter_.hasTriggers() || (entry.judged & LogFilter::kMatches) != 0;
    for (std::size_t f = 0; f < formats_.size(); ++f) {
        std::string& bytes = batch.bytes_[f];
        entry.begin[f] = uint32_t(bytes.size());
        if (entry.kind == PresentedLineBatch::Kind::Line && mayShow) formats_[f].append(*line, bytes);
        entry.end[f] = uint32_t(bytes.size());
    }
}
