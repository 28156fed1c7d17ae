#include "PresentedLine.h"

#include "LogStyle.h"

#include <algorithm>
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
        std::array<FixedText, 6> t = {{{QStringLiteral("["), {}},
                                       {QStringLiteral("]"), {}},
                                       {QStringLiteral(" "), {}},
                                       {QStringLiteral("\u279C"), {}},
                                       {QStringLiteral("\n"), {}},
                                       {separatorText(), {}}}};
        for (FixedText& text : t) text.utf8 = text.utf16.toUtf8();
        return t;
    }();
    return table[static_cast<int>(literal)];
}

// The time of day: the last eight characters of the date, which the timestamp always
// ends with.
constexpr qsizetype kTimeOfDayLength = 8;

// The bytes of the last `units` UTF-16 code units of the valid UTF-8 `text`.
std::string_view lastUnits(std::string_view text, qsizetype units) {
    if (text.size() >= std::size_t(units)) {  // the usual ASCII time: a byte a unit
        const std::string_view tail = text.substr(text.size() - std::size_t(units));
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return tail;
    }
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

PresentedLine PresentedLine::record(LogInfo info) {
    PresentedLine line(Kind::Record);
    line.info_ = std::move(info);
    return line;
}

PresentedLine PresentedLine::separator(LogInfo info) {
    PresentedLine line(Kind::Separator);
    line.info_ = std::move(info);
    line.beginPiece(PieceStyle::Separator);
    line.addPart({Part::Fixed, Literal::SeparatorLine});
    return line;
}

PresentedLine PresentedLine::note(const QString& text) {
    PresentedLine line(Kind::Note);
    line.note_ = text;
    line.noteUtf8_ = text.toUtf8();
    line.beginPiece(PieceStyle::Note);
    line.addPart({Part::NoteText});
    line.addPart({Part::Fixed, Literal::LineEnd});
    return line;
}

QStringView PresentedLine::text(const Part& part) const {
    switch (part.kind) {
    case Part::Fixed: return fixed(part.literal).utf16;
    case Part::Device: return info_.device();
    case Part::TimeOfDay: return info_.date().right(kTimeOfDayLength);
    case Part::Process: return info_.process();
    case Part::Log: return info_.log();
    case Part::NoteText: return note_;
    }
    return {};
}

std::string_view PresentedLine::otherUtf8(const Part& part) const {
    switch (part.kind) {
    case Part::Fixed: {
        const QByteArray& bytes = fixed(part.literal).utf8;
        return {bytes.constData(), std::size_t(bytes.size())};
    }
    case Part::Device: return info_.deviceUtf8();
    case Part::TimeOfDay: return lastUnits(info_.dateUtf8(), kTimeOfDayLength);
    case Part::Process: return info_.processUtf8();
    case Part::Log: return info_.logUtf8();
    case Part::NoteText: return {noteUtf8_.constData(), std::size_t(noteUtf8_.size())};
    }
    return {};
}

QString PresentedLine::toString() const {
    QString whole;
    for (const Piece& piece : pieces())
        for (const Part& part : parts(piece)) whole += text(part);
    return whole;
}
