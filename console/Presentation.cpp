#include "Presentation.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

// The status texts and notes, translated (Language.h); the Chinese translation holds
// the product's own texts.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Presentation)
};

constexpr std::string_view kRelayProcess = "syslog_relay";
constexpr std::string_view kRelayStart = "Start";

std::vector<std::string> utf8Of(const QStringList& texts) {
    std::vector<std::string> bytes;
    bytes.reserve(std::size_t(texts.size()));
    for (const QString& text : texts) bytes.push_back(text.toStdString());
    return bytes;
}

// Whether `text` holds the non-empty `fragment`. Names and fragments are short: a plain
// loop costs less than the library's two calls at every candidate.
bool holds(std::string_view text, std::string_view fragment) {
    const std::size_t m = fragment.size();
    if (m > text.size()) return false;
    for (std::size_t i = 0, last = text.size() - m; i <= last; ++i) {
        if (text[i] != fragment[0]) continue;
        std::size_t j = 1;
        while (j < m && text[i + j] == fragment[j]) ++j;
        if (j == m) return true;
    }
    return false;
}

PieceStyle dateStyle(int64_t level) {
    switch (level) {
    case LogLevelError: return PieceStyle::DateOfError;
    case LogLevelWarning: return PieceStyle::DateOfWarning;
    default: return PieceStyle::DateOfOtherLevel;
    }
}

}  // namespace

void PresentationOptions::setBlockProcesses(QStringList names) {
    block_ = std::move(names);
    const std::vector<std::string> utf8 = utf8Of(block_);
    blockUtf8_ = {utf8.begin(), utf8.end()};
}

void PresentationOptions::setLightProcesses(QStringList fragments) {
    light_ = std::move(fragments);
    lightUtf8_ = utf8Of(light_);
    highlightCache_.clear();
}

// Valid UTF-8 compares and searches byte for byte as its UTF-16 text does.
bool PresentationOptions::isBlocked(std::string_view process) const {
    // The session leaves the list to its filter: no record's name need be hashed then.
    return !blockUtf8_.empty() && blockUtf8_.contains(process);
}

bool PresentationOptions::isHighlighted(std::string_view process) const {
    if (lightUtf8_.empty() || process.empty()) return false;
    if (highlightCache_.empty()) highlightCache_.resize(std::size_t(1) << kHighlightBits);
    // The length and five bytes spread over the name tell most names apart, at less
    // cost than hashing every byte.
    const std::size_t n = process.size();
    uint64_t mix = n;
    for (const std::size_t i : {std::size_t(0), n / 4, n / 2, 3 * n / 4, n - 1})
        mix = mix * 131 + uint8_t(process[i]);
    const std::size_t slot = std::size_t((mix * 0x9E3779B97F4A7C15u) >> (64 - kHighlightBits));
    Highlight& h = highlightCache_[slot];
    if (!h.known || h.name != process) {
        h.name.assign(process);
        h.highlighted = searchFragments(process);
        h.known = true;
    }
    return h.highlighted;
}

bool PresentationOptions::searchFragments(std::string_view process) const {
    return std::any_of(lightUtf8_.begin(), lightUtf8_.end(), [&](const std::string& fragment) {
        return !fragment.empty() && holds(process, fragment);
    });
}

namespace Presentation {

bool isRelayRecord(const LogInfo& info) { return info.processUtf8() == kRelayProcess; }

namespace {

// The layout of a record's line as the flags ask, its date and message pieces in the
// styles of a plain record of level 0.
PresentedLine::Layout recordLayout(bool showDeviceName, bool showDate) {
    using Part = PresentedLine::Part;
    using Literal = PresentedLine::Literal;
    PresentedLine line = PresentedLine::record(LineRecord());
    if (showDeviceName) {
        line.beginPiece(PieceStyle::DeviceLabel);
        line.addPart({Part::Fixed, Literal::Open});
        line.addPart({Part::Device});
        line.addPart({Part::Fixed, Literal::Close});
    }
    if (showDate) {
        line.beginPiece(PieceStyle::DateOfOtherLevel);
        line.addPart({Part::TimeOfDay});
    }
    line.beginPiece(PieceStyle::ProcessLabel);
    line.addPart({Part::Fixed, Literal::Space});
    line.addPart({Part::Process});
    line.addPart({Part::Fixed, Literal::Arrow});
    line.beginPiece(PieceStyle::Message);
    line.addPart({Part::Log});
    line.addPart({Part::Fixed, Literal::LineEnd});
    return line.layout();
}

std::optional<PresentedLine> presentRecord(const LogInfo& info, LineRecord record,
                                           const PresentationOptions& options) {
    const std::string_view process = info.processUtf8();
    if (options.isBlocked(process)) return std::nullopt;
    if (process == kRelayProcess) {
        if (info.logUtf8().find(kRelayStart) == std::string_view::npos) return std::nullopt;
        return PresentedLine::separator(std::move(record));
    }

    // Indexed by the device flag, then the date flag.
    static const std::array<PresentedLine::Layout, 4> layouts = {
        recordLayout(false, false), recordLayout(false, true), recordLayout(true, false),
        recordLayout(true, true)};
    const int device = options.showDeviceName ? 1 : 0;
    const PresentedLine::Layout& layout = layouts[std::size_t(device * 2 + (options.showDate ? 1 : 0))];
    PresentedLine line = PresentedLine::record(std::move(record));
    line.setLayout(layout);
    if (options.showDate) line.setStyle(device, dateStyle(info.level()));
    if (options.isHighlighted(process))
        line.setStyle(layout.pieceCount - 1, PieceStyle::HighlightedMessage);
    return line;
}

}  // namespace

std::optional<PresentedLine> present(const LogInfo& info, const PresentationOptions& options) {
    return presentRecord(info, LineRecord(info), options);
}

std::optional<PresentedLine> presentBorrowing(const LogInfo& info,
                                              const PresentationOptions& options) {
    return presentRecord(info, LineRecord::borrow(info), options);
}

PresentedLine note(const QString& text) { return PresentedLine::note(text); }

DeviceChangeText deviceChange(bool connect, int32_t count, const QString& udid) {
    const QString status = count > 0 ? Text::tr("%n device(s) connected", nullptr, count)
                                     : waitingForDeviceText();
    const QString note = connect ? Text::tr("Device %1 connected").arg(udid)
                                 : Text::tr("Device %1 disconnected").arg(udid);
    return {status, note};
}

QString waitingForDeviceText() { return Text::tr("Waiting for a device"); }

QString noDeviceHintText() {
    return Text::tr("No device yet. Check that the device is unlocked and trusts this computer, "
                    "and that 'idevice_id -l' lists it; a charge-only cable carries no data.");
}

}  // namespace Presentation
