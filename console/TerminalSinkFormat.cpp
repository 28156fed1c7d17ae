#include "TerminalSinkFormat.h"

#include "LogStyle.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int kStyles = static_cast<int>(PieceStyle::Note) + 1;

void appendColor(QByteArray& sgr, const char* kind, const StyleColor& c) {
    if (!sgr.isEmpty()) sgr += ';';
    sgr += kind;
    sgr += ";2;" + QByteArray::number(c.red8()) + ';' + QByteArray::number(c.green8()) + ';' +
           QByteArray::number(c.blue8());
}

bool isClear(const std::optional<StyleColor>& c) { return !c || c->alpha8() == 0; }

// The SGR parameters of a style, empty when it has nothing to show. Black on a clear
// background is the terminal's own colours: black text vanishes on a dark terminal.
QByteArray sgrOf(const TextStyle& style) {
    QByteArray sgr;
    if (style.font && style.font->bold) sgr += '1';
    if (style.foreground == LogStyle::blackColor() && isClear(style.background)) {
        sgr += sgr.isEmpty() ? "39;49" : ";39;49";
        return sgr;
    }
    if (style.foreground && style.foreground->alpha8() > 0)
        appendColor(sgr, "38", *style.foreground);
    if (style.background && style.background->alpha8() > 0)
        appendColor(sgr, "48", *style.background);
    return sgr;
}

// The whole sequence that opens a piece of `style`, empty when it has nothing to show.
const std::string& openingOf(PieceStyle style) {
    static const std::array<std::string, kStyles> table = [] {
        std::array<std::string, kStyles> t;
        for (int i = 0; i < kStyles; ++i) {
            const QByteArray sgr = sgrOf(presentationStyle(PieceStyle(i)));
            if (!sgr.isEmpty()) t[i] = "\x1b[" + sgr.toStdString() + 'm';
        }
        return t;
    }();
    return table[static_cast<int>(style)];
}

constexpr std::string_view kReset = "\x1b[0m";

// C0 controls but line feed and tab, and DEL.
bool isControlByte(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

// The control character of two or three bytes at text[i], or 0: the C1 controls, which
// UTF-8 writes as 0xC2 and 0x80 to 0x9F, and the bidirectional overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which could reorder what the terminal shows.
char16_t wideControlAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return char16_t(byte(1));
    if (byte(0) != 0xE2) return 0;
    const char16_t c = char16_t(0x2000 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
    const bool bidi = (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                      (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
    return bidi ? c : 0;
}

// Whether any of the eight bytes at `p` is below 0x20, DEL, 0xC2 or 0xE2: those that
// wideControlAt() or isControlByte() may take. A test of whole words, not of each byte.
bool mayStartControl(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    constexpr uint64_t kOnes = ~uint64_t(0) / 255, kHighs = kOnes * 0x80;
    const auto hasZero = [&](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t below20 = (x - kOnes * 0x20) & ~x & kHighs;
    return (below20 | hasZero(x ^ (kOnes * 0x7F)) | hasZero(x ^ (kOnes * 0xC2)) |
            hasZero(x ^ (kOnes * 0xE2))) != 0;
}

// Appends one line in one form to `out`.
struct LineWriter {
    const TerminalFormat& format;
    std::string& out;

    void text(std::string_view text) {
        if (format.escapeControls) escaped(text);
        else out += text;
    }
    void piece(const PresentedLine& line, const PresentedLine::Piece& piece);
    void escaped(std::string_view text);
};

// Writes a piece line by line, so no colour spans a line end.
void LineWriter::piece(const PresentedLine& line, const PresentedLine::Piece& piece) {
    const std::string& opening = openingOf(piece.style);
    if (opening.empty()) {  // nothing to reset: line ends are text
        for (const PresentedLine::Part& part : line.parts(piece)) text(line.utf8(part));
        return;
    }
    bool open = false;
    for (const PresentedLine::Part& part : line.parts(piece)) {
        std::string_view rest = line.utf8(part);
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view segment = rest.substr(0, nl);
            if (!segment.empty()) {
                if (!open) {
                    out += opening;
                    open = true;
                }
                text(segment);
            }
            if (nl == std::string_view::npos) break;
            if (open) out += kReset;
            open = false;
            out += '\n';
            rest.remove_prefix(nl + 1);
        }
    }
    if (open) out += kReset;
}

void LineWriter::escaped(std::string_view text) {
    std::size_t clean = 0;
    std::size_t stop = 0;  // bytes before it are looked at one by one
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i >= stop) {
            // Most of a message has nothing to escape: eight bytes at a time pass unless
            // one of them may start a control character.
            while (i + 8 <= text.size() && !mayStartControl(text.data() + i)) i += 8;
            stop = i + 8;
            if (i >= text.size()) break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char16_t control = 0;
        std::size_t length = 1;
        if (isControlByte(c)) {
            control = c;
        } else if (c == 0xC2 || c == 0xE2) {
            control = wideControlAt(text, i);
            length = c == 0xC2 ? 2 : 3;
        }
        if (control == 0) continue;
        out.append(text.data() + clean, i - clean);
        char escape[8];
        if (control > 0xFF) {
            std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(control));
        } else {
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(control));
        }
        out += escape;
        i += length - 1;
        clean = i + 1;
    }
    out.append(text.data() + clean, text.size() - clean);
}

}  // namespace

void TerminalFormat::append(const PresentedLine& line, std::string& out) const {
    LineWriter writer{*this, out};
    if (color) {
        for (const PresentedLine::Piece& piece : line.pieces()) writer.piece(line, piece);
    } else {  // nothing to open or reset: the parts are the text
        for (const PresentedLine::Piece& piece : line.pieces())
            for (const PresentedLine::Part& part : line.parts(piece)) writer.text(line.utf8(part));
    }
}
