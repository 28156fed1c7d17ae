#include "NamePattern.h"

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Length of the UTF-8 sequence starting at `name[i]`; a stray byte counts as one.
size_t sequenceLength(std::string_view name, size_t i) {
    size_t n = 1;
    while (i + n < name.size() && (static_cast<unsigned char>(name[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern, bool ignoreCase) : ignoreCase_(ignoreCase) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            tokens_.push_back({Kind::Literal, pattern[++i]});
        } else if (c == '*') {
            if (tokens_.empty() || tokens_.back().kind != Kind::AnyRun)
                tokens_.push_back({Kind::AnyRun, 0});
        } else if (c == '?') {
            tokens_.push_back({Kind::AnyOne, 0});
        } else {
            tokens_.push_back({Kind::Literal, c});
        }
    }
}

// Greedy matching with one backtrack point, the last `*` seen: linear in practice and
// never exponential.
bool NamePattern::matches(std::string_view name) const {
    size_t t = 0;
    size_t n = 0;
    size_t starToken = std::string::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (t < tokens_.size()) {
            const Token& token = tokens_[t];
            if (token.kind == Kind::AnyRun) {
                starToken = t++;
                starName = n;
                continue;
            }
            if (token.kind == Kind::AnyOne) {
                ++t;
                n += sequenceLength(name, n);
                continue;
            }
            const bool same = ignoreCase_ ? fold(token.byte) == fold(name[n]) : token.byte == name[n];
            if (same) {
                ++t;
                ++n;
                continue;
            }
        }
        if (starToken == std::string::npos) return false;
        t = starToken + 1;
        starName += sequenceLength(name, starName);
        n = starName;
    }
    while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) ++t;
    return t == tokens_.size();
}

std::string NamePattern::toLocateGlob() const {
    std::string glob;
    for (const Token& token : tokens_) {
        switch (token.kind) {
        case Kind::AnyRun: glob += '*'; break;
        case Kind::AnyOne: glob += '?'; break;
        case Kind::Literal:
            if (token.byte == '*' || token.byte == '?' || token.byte == '[' ||
                token.byte == ']' || token.byte == '\\')
                glob += '\\';
            glob += token.byte;
            break;
        }
    }
    return glob;
}
