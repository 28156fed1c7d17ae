#pragma once

#include "LogInfo.h"
#include "PresentedLine.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What the presentation rules read: the two flags and the two lists of the launch
// sequence. The lists are kept in UTF-8 as well, so a record is judged on its bytes and
// need not be decoded to be dropped or written to a terminal. A value; main thread.
class PresentationOptions {
public:
    bool showDate = false;
    bool showDeviceName = false;

    // Whole process names whose records are never shown.
    const QStringList& blockProcesses() const { return block_; }
    void setBlockProcesses(QStringList names);
    // Fragments of process names whose records are highlighted; an empty one never
    // matches.
    const QStringList& lightProcesses() const { return light_; }
    void setLightProcesses(QStringList fragments);

    bool isBlocked(std::string_view process) const;
    bool isHighlighted(std::string_view process) const;

private:
    QStringList block_, light_;
    // Every record's name is looked up among some fifty; a set finds it without a
    // comparison with each.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    std::unordered_set<std::string, NameHash, std::equal_to<>> blockUtf8_;
    std::vector<std::string> lightUtf8_;
    // The answers of isHighlighted() for names seen lately: a stream repeats a few
    // process names, and looking one up costs less than searching it for every
    // fragment. Emptied when the fragments change.
    struct Highlight {
        std::string name;
        bool known = false;
        bool highlighted = false;
    };
    static constexpr int kHighlightBits = 10;  // 1024 slots
    mutable std::vector<Highlight> highlightCache_;
    bool searchFragments(std::string_view process) const;
};

// The presentation rules, as pure functions of their input. No view, no state.
namespace Presentation {

// Whether the record is the relay's own: a separator or nothing, never a record line.
bool isRelayRecord(const LogInfo& info);

// What a record shows: nothing for a blocked process or for a relay record without
// "Start", the separator for a relay start, else the line of the device label and the
// time (as the flags ask), the process label and the message.
std::optional<PresentedLine> present(const LogInfo& info, const PresentationOptions& options);
// The same line borrowing `info`, for a caller that lets it go before `info`; a copy of
// it shares the record.
std::optional<PresentedLine> presentBorrowing(const LogInfo& info,
                                              const PresentationOptions& options);

// A status note: the text and a line end, in the note's style.
PresentedLine note(const QString& text);

// What a device change says: the status line's new text and the note for the log.
struct DeviceChangeText {
    QString status;
    QString note;
};
DeviceChangeText deviceChange(bool connect, int32_t count, const QString& udid);

// The status line while no device streams.
QString waitingForDeviceText();

// The note when the muxer answers but no device has come for a while.
QString noDeviceHintText();

}  // namespace Presentation
