#pragma once

#include "TextMatchRegex.h"

#include <QRegularExpression>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One text a filter looks for: a literal substring, or a regular expression when it is
// written with the prefix "re:" (or when the caller asks for one). A bad expression is
// reported by error(), never thrown, and matches nothing. Immutable; safe to share
// between threads once built.
class TextMatch {
public:
    static constexpr QStringView kRegexPrefix = u"re:";

    // `spec` as the user wrote it. With `regex`, the whole spec is an expression even
    // without the prefix.
    static TextMatch parse(const QString& spec, Qt::CaseSensitivity cs, bool regex = false);

    bool isValid() const { return error_.isEmpty(); }
    // "bad regular expression \"…\": <reason> at offset N", or empty.
    const QString& error() const { return error_; }
    const QString& spec() const { return spec_; }
    bool isRegex() const { return regex_; }

    // What a text to look in is known to be. A record's texts are decoded from valid
    // UTF-8, so an expression can skip its own pass over them that checks the UTF-16.
    enum class Subject { Any, ValidUtf16 };

    // Whether the text occurs anywhere in `text`.
    bool foundIn(QStringView text, Subject subject = Subject::Any) const;
    // Whether `text` is the whole text (a literal), or holds a match (an expression).
    bool matchesName(QStringView text, Subject subject = Subject::Any) const;

    // The same on a record's valid UTF-8 as it stands, which gives what the UTF-16 text
    // gives without decoding it. A literal is compared byte for byte, or without ASCII
    // case for an ASCII literal; an expression is matched by its UTF-8 twin, once the
    // literal texts it needs are found. Empty where only the UTF-16 text can tell: a
    // literal that is not ASCII, a text with one of the two characters that fold to an
    // ASCII letter (KELVIN SIGN, LONG S) where the literal holds that letter, or an
    // expression without a twin.
    std::optional<bool> foundInUtf8(std::string_view text) const;
    std::optional<bool> matchesNameUtf8(std::string_view text) const;

    // A text looked for in UTF-8, with the offsets of its two rarest bytes.
    struct Needle {
        Needle() = default;
        explicit Needle(std::string text);
        std::string bytes;
        std::size_t rare[2] = {0, 0};
    };

private:
    QString spec_;
    QString literal_;
    Needle utf8_;                   // the literal; see asciiFold_
    std::vector<Needle> required_;  // texts every match of the expression holds
    QStringMatcher matcher_;
    QRegularExpression re_;               // judges the pattern and matches UTF-16 text
    std::shared_ptr<const TextMatchRegex> utf8Re_;  // matches UTF-8 text
    QString error_;
    Qt::CaseSensitivity cs_ = Qt::CaseSensitive;
    bool regex_ = false;
    bool asciiFold_ = false;  // case-insensitive and ASCII: utf8_ is in lower case
    bool foldsK_ = false, foldsS_ = false;  // the literal holds a k or an s
};
