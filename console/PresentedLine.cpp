#include "PresentedLine.h"

#include "LogStyle.h"

#include <array>

namespace {

struct FixedText {
    QString utf16;
    QByteArray utf8;
};

// Six light horizontal lines, then " ✂︎ " between groups, five times; then six lines
// and a line end: 57 code units.
QString separatorText() {
    const QString line(6, QChar(0x2500));
    const QString cut = QStringLiteral(" \u2702\uFE0E ");
    QString text = line;
    for (int i = 0; i < 5; ++i) text += cut + line;
    text += QLatin1Char('\n');
    return text;
}

const FixedText& fixed(PresentedLine::Literal literal) {
    static const std::array<FixedText, 6> table = [] {
        std::array<FixedText, 6> t;
        for (std::size_t i = 0; i < std::size(PresentedLine::kShortUtf8); ++i) {
            const std::string_view utf8 = PresentedLine::kShortUtf8[i];
            t[i].utf16 = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        t.back().utf16 = separatorText();
        for (FixedText& text : t) text.utf8 = text.utf16.toUtf8();
        return t;
    }();
    return table[static_cast<int>(literal)];
}

constexpr qsizetype kTimeOfDayLength = PresentedLine::kTimeOfDayLength;

// The bytes of the last `units` UTF-16 code units of the valid UTF-8 `text`; utf8() takes
// the usual ASCII time itself.
std::string_view lastUnits(std::string_view text, qsizetype units) {
    std::size_t at = text.size();
    while (at > 0 && units > 0) {
        std::size_t start = at - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        units -= at - start == 4 ? 2 : 1;  // four bytes are a surrogate pair
        if (units < 0) break;  // half a pair stays out, as right() would cut it
        at = start;
    }
    return text.substr(at);
}

}  // namespace

const TextStyle& presentationStyle(PieceStyle style) {
    using namespace LogStyle;
    static const TextStyle table[] = {
        {{}, {}, messageFont()},                             // DeviceLabel
        {clearColor(), blackColor(), messageFont()},         // DateOfOtherLevel
        {orangeColor(), blueColor(), messageFont()},         // DateOfWarning
        {redColor(), whiteColor(), messageFont()},           // DateOfError
        {whiteColor(), brownColor(), processFont()},         // ProcessLabel
        {whiteColor(), lightGrayColor(), messageFont()},     // Message
        {amberColor(), whiteColor(), messageFont()},         // HighlightedMessage
        {{}, {}, separatorFont()},                           // Separator
        {grayColor(), blackColor(), {}},                     // Note
    };
    return table[static_cast<int>(style)];
}

PresentedLine PresentedLine::record(LineRecord info) {
    PresentedLine line(Kind::Record);
    line.info_ = std::move(info);
    return line;
}

PresentedLine PresentedLine::separator(LineRecord info) {
    PresentedLine line(Kind::Separator);
    line.info_ = std::move(info);
    line.beginPiece(PieceStyle::Separator);
    line.addPart({Part::Fixed, Literal::SeparatorLine});
    return line;
}

PresentedLine PresentedLine::note(const QString& text) {
    PresentedLine line(Kind::Note);
    line.note_ = std::make_shared<const NoteText>(NoteText{text, text.toUtf8()});
    line.beginPiece(PieceStyle::Note);
    line.addPart({Part::NoteText});
    line.addPart({Part::Fixed, Literal::LineEnd});
    return line;
}

QStringView PresentedLine::text(const Part& part) const {
    switch (part.kind) {
    case Part::Fixed: return fixed(part.literal).utf16;
    case Part::Device: return info().device();
    case Part::TimeOfDay: return info().date().right(kTimeOfDayLength);
    case Part::Process: return info().process();
    case Part::Log: return info().log();
    case Part::NoteText: return note_->utf16;
    }
    return {};
}

std::string_view PresentedLine::otherUtf8(const Part& part) const {
    switch (part.kind) {
    case Part::Fixed: {
        const QByteArray& bytes = fixed(part.literal).utf8;
        return {bytes.constData(), std::size_t(bytes.size())};
    }
    case Part::Device: return info().deviceUtf8();
    case Part::TimeOfDay: return lastUnits(info().dateUtf8(), kTimeOfDayLength);
    case Part::Process: return info().processUtf8();
    case Part::Log: return info().logUtf8();
    case Part::NoteText: return {note_->utf8.constData(), std::size_t(note_->utf8.size())};
    }
    return {};
}

QString PresentedLine::toString() const {
    QString whole;
    for (const Piece& piece : pieces())
        for (const Part& part : parts(piece)) whole += text(part);
    return whole;
}
