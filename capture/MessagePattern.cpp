#include "MessagePattern.h"

#include <cstring>

namespace MessagePattern {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// [A-z]: U+0041 to U+007A, which takes the six punctuation characters between Z and a.
bool isTimestampLetter(char c) { return c >= 'A' && c <= 'z'; }

// Finds a byte at or after a position, remembering its last answer: starts only move
// right, so a run without the byte is scanned once for the whole search.
class Finder {
public:
    Finder(std::string_view text, char byte) : text_(text), byte_(byte) {}

    // Position of the first `byte` at or after `from`, or npos.
    std::size_t find(std::size_t from) {
        if (from >= from_ && from <= found_) return found_;
        from_ = from;
        const void* hit = from < text_.size()
                              ? std::memchr(text_.data() + from, byte_, text_.size() - from)
                              : nullptr;
        found_ = hit ? static_cast<const char*>(hit) - text_.data() : std::string_view::npos;
        return found_;
    }

private:
    std::string_view text_;
    char byte_;
    std::size_t from_ = std::string_view::npos;
    std::size_t found_ = 0;
};

// Length of the timestamp starting at `p`, or 0 when none starts there.
std::size_t timestampAt(std::string_view s, std::size_t p) {
    const std::size_t n = s.size();
    std::size_t i = p;
    if (n - i < 3 + 1 + 1 + 1 + 8) return 0;
    if (!isTimestampLetter(s[i]) || !isTimestampLetter(s[i + 1]) || !isTimestampLetter(s[i + 2]))
        return 0;
    i += 3;
    if (s[i] != ' ') return 0;
    ++i;
    if (i < n && s[i] == ' ') ++i;  // " {1,2}": a second space is taken when there
    std::size_t digits = 0;
    while (digits < 2 && i < n && isDigit(s[i])) ++digits, ++i;
    if (digits == 0 || i >= n || s[i] != ' ') return 0;
    ++i;
    if (n - i < 8) return 0;
    const char* t = s.data() + i;
    if (!(isDigit(t[0]) && isDigit(t[1]) && t[2] == ':' && isDigit(t[3]) && isDigit(t[4]) &&
          t[5] == ':' && isDigit(t[6]) && isDigit(t[7])))
        return 0;
    return i + 8 - p;
}

}  // namespace

std::optional<Match> search(std::string_view s) {
    const std::size_t n = s.size();
    const std::size_t npos = std::string_view::npos;
    Finder space(s, ' '), bracket(s, '['), angle(s, '>');

    for (std::size_t p = 0; p + 14 <= n; ++p) {
        const std::size_t stampLength = timestampAt(s, p);
        if (stampLength == 0) continue;
        Match m;
        m.groups[0] = {p, stampLength};
        std::size_t i = p + stampLength;
        if (i >= n || s[i] != ' ') continue;

        // ([^ ]+) then a space.
        const std::size_t deviceStart = i + 1;
        const std::size_t deviceEnd = space.find(deviceStart);
        if (deviceEnd == npos) break;  // no later start can find a space either
        if (deviceEnd == deviceStart) continue;
        m.groups[1] = {deviceStart, deviceEnd - deviceStart};

        // ([^\[]+) then "[".
        const std::size_t processStart = deviceEnd + 1;
        const std::size_t processEnd = bracket.find(processStart);
        if (processEnd == npos) break;
        if (processEnd == processStart) continue;
        m.groups[2] = {processStart, processEnd - processStart};

        // [0-9]{1,8} then "] <".
        i = processEnd + 1;
        std::size_t digits = 0;
        while (digits < 8 && i < n && isDigit(s[i])) ++digits, ++i;
        if (digits == 0 || n - i < 3 || s[i] != ']' || s[i + 1] != ' ' || s[i + 2] != '<')
            continue;

        // ([^>]+) then ">: ".
        const std::size_t levelStart = i + 3;
        const std::size_t levelEnd = angle.find(levelStart);
        if (levelEnd == npos) break;
        if (levelEnd == levelStart) continue;
        if (n - levelEnd < 3 || s[levelEnd + 1] != ':' || s[levelEnd + 2] != ' ') continue;
        m.groups[3] = {levelStart, levelEnd - levelStart};

        // (.+)$: with "." taking line terminators, the text runs to the end.
        const std::size_t textStart = levelEnd + 3;
        if (textStart >= n) continue;
        m.groups[4] = {textStart, n - textStart};
        return m;
    }
    return std::nullopt;
}

}  // namespace MessagePattern
