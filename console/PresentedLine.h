#pragma once

#include "LogInfo.h"
#include "TextStyle.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

// The styles a presented piece takes; presentationStyle() gives each its colours and
// font.
enum class PieceStyle : uint8_t {
    DeviceLabel,
    DateOfOtherLevel,  // levels 0 and 1
    DateOfWarning,
    DateOfError,
    ProcessLabel,
    Message,
    HighlightedMessage,
    Separator,
    Note,
};
const TextStyle& presentationStyle(PieceStyle style);

// The record a line shows: shared, or borrowed by a line that is gone before the record
// is, which saves the count of copies on every record. A copy always shares; a move
// borrows still what was borrowed.
class LineRecord {
public:
    LineRecord() = default;
    explicit LineRecord(LogInfo info) : shared_(std::move(info)) {}
    static LineRecord borrow(const LogInfo& info) {
        LineRecord record;
        record.at_ = &info;
        return record;
    }
    LineRecord(const LineRecord& other) : shared_(other.get()) {}
    LineRecord(LineRecord&& other) noexcept
        : shared_(std::move(other.shared_)), at_(other.borrows() ? other.at_ : &shared_) {}
    LineRecord& operator=(const LineRecord& other) {
        shared_ = other.get();
        at_ = &shared_;
        return *this;
    }
    LineRecord& operator=(LineRecord&& other) noexcept {
        shared_ = std::move(other.shared_);
        at_ = other.borrows() ? other.at_ : &shared_;
        return *this;
    }
    // Inline and without a test: every part of every line reads it.
    const LogInfo& get() const { return *at_; }

private:
    bool borrows() const { return at_ != &shared_; }
    LogInfo shared_;
    const LogInfo* at_ = &shared_;
};

// What presentation made of a record or a note: the record, shared or borrowed, and a
// small table of pieces, each a style over a few parts; a part is a field of the record
// or a fixed text. Sinks read each part as UTF-16 (text()) or as UTF-8 (utf8()), so
// neither encoding is ever built from the other on the way out. A value; the record's
// body is shared, not copied. Any thread may read one.
class PresentedLine {
public:
    enum class Kind : uint8_t { Record, Separator, Note };
    // Fixed texts, in both encodings.
    enum class Literal : uint8_t { Open, Close, Space, Arrow, LineEnd, SeparatorLine };
    struct Part {
        enum Kind : uint8_t { Fixed, Device, TimeOfDay, Process, Log, NoteText } kind;
        Literal literal = Literal::Space;  // for Fixed
    };
    struct Piece {
        PieceStyle style;
        uint8_t firstPart = 0;
        uint8_t partCount = 0;
    };
    // The fixed texts but the separator line, in UTF-8, by Literal.
    static constexpr std::string_view kShortUtf8[] = {"[", "]", " ", "\u279C", "\n"};
    // The time of day: the last eight characters of the date, which the timestamp always
    // ends with.
    static constexpr int kTimeOfDayLength = 8;
    static constexpr int kMaxPieces = 4;
    static constexpr int kMaxParts = 10;
    // The pieces and their parts, as a whole: a record's layout is one of a few, made
    // once and copied.
    struct Layout {
        std::array<Piece, kMaxPieces> pieces{};
        std::array<Part, kMaxParts> parts{};
        uint8_t pieceCount = 0;
        uint8_t partCount = 0;
    };

    static PresentedLine record(LineRecord info);
    static PresentedLine separator(LineRecord info);
    static PresentedLine note(const QString& text);

    // Starts a piece of `style`; parts added next belong to it. Inline: a record's line
    // is built of some ten of them.
    void beginPiece(PieceStyle style) {
        Q_ASSERT(layout_.pieceCount < kMaxPieces);
        layout_.pieces[layout_.pieceCount++] = {style, layout_.partCount, 0};
    }
    void addPart(Part part) {
        Q_ASSERT(layout_.pieceCount > 0 && layout_.partCount < kMaxParts);
        layout_.parts[layout_.partCount++] = part;
        ++layout_.pieces[layout_.pieceCount - 1].partCount;
    }
    const Layout& layout() const { return layout_; }
    void setLayout(const Layout& layout) { layout_ = layout; }
    // Gives the piece at `index` of the layout another style.
    void setStyle(int index, PieceStyle style) {
        Q_ASSERT(index < layout_.pieceCount);
        layout_.pieces[index].style = style;
    }

    Kind kind() const { return kind_; }
    const LogInfo& info() const { return info_.get(); }
    // Whether the view follows the end after it: record lines only.
    bool scrollsToEnd() const { return kind_ == Kind::Record; }

    std::span<const Piece> pieces() const { return {layout_.pieces.data(), layout_.pieceCount}; }
    std::span<const Part> parts(const Piece& piece) const {
        return {layout_.parts.data() + piece.firstPart, piece.partCount};
    }
    QStringView text(const Part& part) const;
    // Inline for the parts of every record line; the rest is looked up.
    std::string_view utf8(const Part& part) const {
        switch (part.kind) {
        case Part::Process: return info().processUtf8();
        case Part::Log: return info().logUtf8();
        case Part::Fixed:
            if (part.literal != Literal::SeparatorLine) return kShortUtf8[int(part.literal)];
            break;
        case Part::TimeOfDay: {  // the usual ASCII time: a byte a code unit
            const std::string_view date = info().dateUtf8();
            uint64_t tail;
            static_assert(sizeof tail == kTimeOfDayLength);
            if (date.size() < sizeof tail) break;
            std::memcpy(&tail, date.data() + date.size() - sizeof tail, sizeof tail);
            if ((tail & 0x8080808080808080u) == 0) return date.substr(date.size() - sizeof tail);
            break;
        }
        default: break;
        }
        return otherUtf8(part);
    }
    // The whole line as one text; for tests and for sinks that want it whole.
    QString toString() const;

private:
    explicit PresentedLine(Kind kind) : kind_(kind) {}
    std::string_view otherUtf8(const Part& part) const;

    LineRecord info_;
    // A note's text in both encodings; none for a record's line, which need not build,
    // move or drop two empty texts.
    struct NoteText {
        QString utf16;
        QByteArray utf8;
    };
    std::shared_ptr<const NoteText> note_;
    Layout layout_;
    Kind kind_;
};
