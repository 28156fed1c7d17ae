#include "TextMatch.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstring>

namespace {

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char lower(char c) { return char(c + ((unsigned char)(c - 'A') < 26 ? 0x20 : 0)); }

// Simple case folding takes KELVIN SIGN to "k" and LONG S to "s"; nothing else outside
// ASCII folds into it, so a text without them that a needle's k or s could meet folds
// byte for byte.
bool mayFoldInto(std::string_view text, bool k, bool s) {
    return (k && text.find("\xE2\x84\xAA") != std::string_view::npos) ||
           (s && text.find("\xC5\xBF") != std::string_view::npos);
}

bool equalFolded(const char* text, std::string_view lowerNeedle) {
    for (std::size_t i = 0; i < lowerNeedle.size(); ++i)
        if (lower(text[i]) != lowerNeedle[i]) return false;
    return true;
}

using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 lower16(const char* at) {
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    return v + (Bytes16((v - 'A') < 26) & 0x20);
}

// Whether the lower-case `needle` occurs in `text` without ASCII case. Sixteen starts
// at a time are sifted by the needle's first and last bytes, so only the few that have
// both are compared in full.
bool foundFolded(std::string_view text, std::string_view needle) {
    const std::size_t n = needle.size();
    if (n == 0) return true;
    if (text.size() < n) return false;
    const std::size_t lastStart = text.size() - n;
    const unsigned char first = needle.front(), last = needle.back();
    std::size_t at = 0;
    for (; at + 15 <= lastStart; at += 16) {
        const Bytes16 hit = Bytes16(lower16(text.data() + at) == first) &
                            Bytes16(lower16(text.data() + at + n - 1) == last);
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof hit);
        if ((halves[0] | halves[1]) == 0) continue;
        for (std::size_t lane = 0; lane < 16; ++lane)
            if (hit[lane] && equalFolded(text.data() + at + lane, needle)) return true;
    }
    for (; at <= lastStart; ++at)
        if (equalFolded(text.data() + at, needle)) return true;
    return false;
}

// The texts every match of an expression holds: the runs of plain letters, digits and
// spaces in an expression that is a single sequence of them, ".", "^", "$" and \d \w \s
// \b (or capitals), each maybe followed by "?", "*" or "+". Reading stops at anything
// else (a group, a class, "{"), keeping the runs before it; a "|" anywhere gives none.
// Short runs are not worth a search.
std::vector<std::string> requiredTexts(QStringView pattern) {
    std::vector<std::string> runs;
    if (pattern.contains(u'|')) return runs;
    std::string run;
    const auto endRun = [&] {
        if (run.size() >= 3) runs.push_back(run);
        run.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const bool plain = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u' ');
        qsizetype length = 1;
        if (!plain && c == u'\\' && i + 1 < pattern.size() &&
            QStringView(u"dDwWsSbB").contains(pattern[i + 1]))
            length = 2;
        else if (!plain && !QStringView(u".^$").contains(c))
            break;
        i += length;
        const bool quantified = i < pattern.size() && QStringView(u"?*+{").contains(pattern[i]);
        if (plain && !quantified) {
            run += char(c.unicode());
            continue;
        }
        endRun();
        if (!quantified) continue;
        if (pattern[i] == u'{') break;
        for (++i; i < pattern.size() && (pattern[i] == u'?' || pattern[i] == u'+');) ++i;
    }
    endRun();
    return runs;
}

}  // namespace

TextMatch TextMatch::parse(const QString& spec, Qt::CaseSensitivity cs, bool regex) {
    TextMatch m;
    m.spec_ = spec;
    m.cs_ = cs;
    QStringView body = spec;
    if (body.startsWith(kRegexPrefix)) {
        regex = true;
        body = body.sliced(kRegexPrefix.size());
    }
    m.regex_ = regex;
    if (!regex) {
        m.literal_ = body.toString();
        m.utf8_ = m.literal_.toStdString();
        if (cs == Qt::CaseInsensitive && isAscii(m.utf8_)) {
            m.asciiFold_ = true;
            for (char& c : m.utf8_) c = lower(c);
            m.foldsK_ = m.utf8_.find('k') != std::string::npos;
            m.foldsS_ = m.utf8_.find('s') != std::string::npos;
        }
        m.matcher_ = QStringMatcher(m.literal_, cs);
        return m;
    }
    QRegularExpression::PatternOptions options = QRegularExpression::DontCaptureOption;
    if (cs == Qt::CaseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    m.re_ = QRegularExpression(body.toString(), options);
    if (!m.re_.isValid()) {
        m.error_ = QCoreApplication::translate("TextMatch", "bad regular expression \"%1\": %2 at offset %3")
                       .arg(body, m.re_.errorString())
                       .arg(m.re_.patternErrorOffset());
    } else {
        m.re_.optimize();
        m.utf8Re_ = TextMatchRegex::compile(body, cs == Qt::CaseInsensitive);
        // Without case, a letter could match a character outside ASCII: no prefilter.
        if (cs == Qt::CaseSensitive) m.required_ = requiredTexts(body);
    }
    return m;
}

bool TextMatch::foundIn(QStringView text, Subject subject) const {
    if (!isValid()) return false;
    if (regex_) {
        const QRegularExpression::MatchOptions options = subject == Subject::ValidUtf16
                                                             ? QRegularExpression::DontCheckSubjectStringMatchOption
                                                             : QRegularExpression::NoMatchOption;
        return re_.match(text, 0, QRegularExpression::NormalMatch, options).hasMatch();
    }
    return matcher_.indexIn(text) >= 0;
}

bool TextMatch::matchesName(QStringView text, Subject subject) const {
    if (regex_) return foundIn(text, subject);
    return text.compare(literal_, cs_) == 0;
}

std::optional<bool> TextMatch::foundInUtf8(std::string_view text) const {
    if (regex_) {
        if (!isValid()) return false;
        for (const std::string& r : required_)
            if (text.find(r) == std::string_view::npos) return false;
        if (utf8Re_) return utf8Re_->foundIn(text);
        return std::nullopt;
    }
    if (cs_ == Qt::CaseSensitive) return text.find(utf8_) != std::string_view::npos;
    if (!asciiFold_ || mayFoldInto(text, foldsK_, foldsS_)) return std::nullopt;
    return foundFolded(text, utf8_);
}

std::optional<bool> TextMatch::matchesNameUtf8(std::string_view text) const {
    if (regex_) return foundInUtf8(text);
    if (cs_ == Qt::CaseSensitive) return text == utf8_;
    if (!asciiFold_ || mayFoldInto(text, foldsK_, foldsS_)) return std::nullopt;
    return text.size() == utf8_.size() && equalFolded(text.data(), utf8_);
}
