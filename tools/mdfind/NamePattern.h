#pragma once

#include <string>
#include <string_view>
#include <vector>

// A file-name pattern of the search query: `*` stands for any run of characters, `?` for
// one character (one UTF-8 sequence), and a backslash makes the next character literal.
// Names are compared as bytes; the case-insensitive form folds ASCII letters only.
class NamePattern {
public:
    NamePattern(std::string_view pattern, bool ignoreCase);

    bool matches(std::string_view name) const;

    // The pattern as a glob for locate(1): the same wildcards, every other glob
    // character escaped.
    std::string toLocateGlob() const;

    bool ignoreCase() const { return ignoreCase_; }

private:
    enum class Kind { Literal, AnyOne, AnyRun };
    struct Token {
        Kind kind;
        char byte;  // for Literal
    };
    std::vector<Token> tokens_;
    bool ignoreCase_;
};
