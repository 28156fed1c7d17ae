#include "VisDecode.h"

#include <cstring>

namespace VisDecode {
namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isControl(unsigned value) { return value < 0x20 || value == 0x7F; }

// Decodes the escape at text[i] (a backslash) into `out`; returns its length, or 0
// when the backslash starts no escape that is decoded.
std::size_t decodeOne(std::string_view text, std::size_t i, std::string& out) {
    const std::size_t left = text.size() - i;
    if (left >= 2 && text[i + 1] == '\\') {
        out += '\\';
        return 2;
    }
    if (left >= 4 && isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
        const unsigned value =
            (text[i + 1] - '0') * 64u + (text[i + 2] - '0') * 8u + (text[i + 3] - '0');
        if (value > 0xFF || isControl(value)) return 0;
        out += static_cast<char>(value);
        return 4;
    }
    if (left >= 4 && text[i + 1] == 'M') {
        const unsigned char x = static_cast<unsigned char>(text[i + 3]);
        if (text[i + 2] == '-' && x >= 0x20 && x <= 0x7E) {
            out += static_cast<char>(x + 0x80);
            return 4;
        }
        if (text[i + 2] == '^') {
            if (x == '?') {
                out += static_cast<char>(0xFF);
                return 4;
            }
            if (x >= 0x40 && x <= 0x5F) {
                out += static_cast<char>((x ^ 0x40) + 0x80);
                return 4;
            }
        }
    }
    return 0;
}

}  // namespace

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const void* hit = std::memchr(text.data() + i, '\\', text.size() - i);
        const std::size_t slash =
            hit ? static_cast<const char*>(hit) - text.data() : text.size();
        out.append(text.data() + i, slash - i);
        if (slash == text.size()) break;
        const std::size_t used = decodeOne(text, slash, out);
        if (used == 0) {
            out += '\\';
            i = slash + 1;
        } else {
            i = slash + used;
        }
    }
    return out;
}

}  // namespace VisDecode
