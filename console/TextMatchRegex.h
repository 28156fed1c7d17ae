#pragma once

#include <QStringView>

#include <memory>
#include <string_view>

// A user's expression compiled for UTF-8 text, with the options QRegularExpression
// gives it (UTF; without case: caseless; no automatic captures), so that it gives the
// answers the UTF-16 expression gives, on a record's bytes without decoding them.
// Immutable once made and shared between threads; each thread matches with its own
// match data and JIT stack.
class TextMatchRegex {
public:
    // Null where the 8-bit library refuses what QRegularExpression took, such as "\C",
    // whose code unit differs: the caller keeps to the UTF-16 expression then.
    static std::shared_ptr<const TextMatchRegex> compile(QStringView pattern, bool caseless);
    ~TextMatchRegex();
    TextMatchRegex(const TextMatchRegex&) = delete;
    TextMatchRegex& operator=(const TextMatchRegex&) = delete;

    // Whether valid UTF-8 `text` holds a match. A match that runs out of room counts as
    // none, as it does for QRegularExpression.
    bool foundIn(std::string_view text) const;

private:
    explicit TextMatchRegex(void* code) : code_(code) {}
    void* code_;  // pcre2_code_8
};
