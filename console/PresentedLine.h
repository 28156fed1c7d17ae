#pragma once

#include "LogInfo.h"
#include "StyledSegment.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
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

// What presentation made of a record or a note: the record's shared body and a small
// table of pieces, each a style over a few parts; a part is a field of the record or a
// fixed text. Sinks read each part as UTF-16 (text()) or as UTF-8 (utf8()), so neither
// encoding is ever built from the other on the way out. A value; the record's body is
// shared, not copied. Any thread may read one.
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
    static constexpr int kMaxPieces = 4;
    static constexpr int kMaxParts = 10;

    static PresentedLine record(LogInfo info);
    static PresentedLine separator(LogInfo info);
    static PresentedLine note(const QString& text);

    // Starts a piece of `style`; parts added next belong to it. Inline: a record's line
    // is built of some ten of them.
    void beginPiece(PieceStyle style) {
        Q_ASSERT(pieceCount_ < kMaxPieces);
        pieces_[pieceCount_++] = {style, partCount_, 0};
    }
    void addPart(Part part) {
        Q_ASSERT(pieceCount_ > 0 && partCount_ < kMaxParts);
        parts_[partCount_++] = part;
        ++pieces_[pieceCount_ - 1].partCount;
    }

    Kind kind() const { return kind_; }
    const LogInfo& info() const { return info_; }
    // Whether the view follows the end after it: record lines only.
    bool scrollsToEnd() const { return kind_ == Kind::Record; }

    std::span<const Piece> pieces() const { return {pieces_.data(), pieceCount_}; }
    std::span<const Part> parts(const Piece& piece) const {
        return {parts_.data() + piece.firstPart, piece.partCount};
    }
    QStringView text(const Part& part) const;
    // Inline for the parts of every record line; the rest is looked up.
    std::string_view utf8(const Part& part) const {
        switch (part.kind) {
        case Part::Process: return info_.processUtf8();
        case Part::Log: return info_.logUtf8();
        case Part::Fixed:
            if (part.literal == Literal::Space) return " ";
            if (part.literal == Literal::LineEnd) return "\n";
            break;
        default: break;
        }
        return otherUtf8(part);
    }
    // The whole line as one text; for tests and for sinks that want it whole.
    QString toString() const;

private:
    explicit PresentedLine(Kind kind) : kind_(kind) {}
    std::string_view otherUtf8(const Part& part) const;

    LogInfo info_;
    QString note_;
    QByteArray noteUtf8_;
    std::array<Piece, kMaxPieces> pieces_{};
    std::array<Part, kMaxParts> parts_{};
    uint8_t pieceCount_ = 0;
    uint8_t partCount_ = 0;
    Kind kind_;
};
