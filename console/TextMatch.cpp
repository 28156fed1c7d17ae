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

// Sixteen bytes of a text as they are compared: as they stand, or in lower case.
template <bool Fold>
Bytes16 load16(const char* at) {
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (Fold) v += Bytes16((v - 'A') < 26) & 0x20;
    return v;
}

template <bool Fold>
bool equalAt(const char* text, std::string_view needle) {
    if constexpr (Fold) return equalFolded(text, needle);
    return std::memcmp(text, needle.data(), needle.size()) == 0;
}

// How common a byte is in a log's text, roughly: space most, then lower-case letters in
// the order of their frequency in English, digits, capitals, punctuation, the rest.
int commonness(unsigned char c) {
    static constexpr std::string_view kLetters = "etaoinsrhldcumfpgwybvkxjqz";
    if (c == ' ') return 100;
    if (c >= 'a' && c <= 'z') return 90 - int(kLetters.find(char(c)));
    if (c >= '0' && c <= '9') return 55;
    if (c >= 'A' && c <= 'Z') return 50 - int(kLetters.find(char(c + 0x20))) / 2;
    if (std::string_view(".:/-_=[](),<>").find(char(c)) != std::string_view::npos) return 30;
    return 10;
}

// Whether the needle (in lower case, with `Fold`) occurs in `text`, byte for byte or
// without ASCII case. Sixteen starts at a time are sifted by the needle's two rarest
// bytes, so only the few that have both are compared in full.
template <bool Fold>
bool foundSifted(std::string_view text, const TextMatch::Needle& needle) {
    const std::size_t n = needle.bytes.size();
    if (n == 0) return true;
    if (text.size() < n) return false;
    const std::size_t lastStart = text.size() - n;
    const unsigned char first = needle.bytes[needle.rare[0]], second = needle.bytes[needle.rare[1]];
    std::size_t at = 0;
    for (; at + 15 <= lastStart; at += 16) {
        const Bytes16 hit = Bytes16(load16<Fold>(text.data() + at + needle.rare[0]) == first) &
                            Bytes16(load16<Fold>(text.data() + at + needle.rare[1]) == second);
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof hit);
        if ((halves[0] | halves[1]) == 0) continue;
        for (std::size_t lane = 0; lane < 16; ++lane)
            if (hit[lane] && equalAt<Fold>(text.data() + at + lane, needle.bytes)) return true;
    }
    for (; at <= lastStart; ++at)
        if (equalAt<Fold>(text.data() + at, needle.bytes)) return true;
    return false;
}

// The texts every match of an expression holds: the runs of plain letters, digits and
// spaces in an expression that is a single sequence of them, ".", "^", "$" and \d \w \s
// \b (or capitals), each maybe followed by "?", "*" or "+". Reading stops at anything
// else (a group, a class, "{"), keeping the runs before it; a "|" anywhere gives none.
// Short runs are not worth a search.
std::vector<TextMatch::Needle> requiredTexts(QStringView pattern) {
    std::vector<TextMatch::Needle> runs;
    if (pattern.contains(u'|')) return runs;
    std::string run;
    const auto endRun = [&] {
        if (run.size() >= 3) runs.emplace_back(run);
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

TextMatch::Needle::Needle(std::string text) : bytes(std::move(text)) {
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const int c = commonness(uint8_t(bytes[i]));
        if (c < commonness(uint8_t(bytes[rare[0]]))) {
            rare[1] = rare[0];
            rare[0] = i;
        } else if (rare[1] == rare[0] || c < commonness(uint8_t(bytes[rare[1]]))) {
            rare[1] = i;
        }
    }
}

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
        std::string utf8 = m.literal_.toStdString();
        if (cs == Qt::CaseInsensitive && isAscii(utf8)) {
            m.asciiFold_ = true;
            for (char& c : utf8) c = lower(c);
            m.foldsK_ = utf8.find('k') != std::string::npos;
            m.foldsS_ = utf8.find('s') != std::string::npos;
        }
        m.utf8_ = Needle(std::move(utf8));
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
        for (const Needle& r : required_)
            if (!foundSifted<false>(text, r)) return false;
        if (utf8Re_) return utf8Re_->foundIn(text);
        return std::nullopt;
    }
    if (cs_ == Qt::CaseSensitive) return foundSifted<false>(text, utf8_);
    if (!asciiFold_ || mayFoldInto(text, foldsK_, foldsS_)) return std::nullopt;
    return foundSifted<true>(text, utf8_);
}

std::optional<bool> TextMatch::matchesNameUtf8(std::string_view text) const {
    if (regex_) return foundInUtf8(text);
    if (cs_ == Qt::CaseSensitive) return text == utf8_.bytes;
    if (!asciiFold_ || mayFoldInto(text, foldsK_, foldsS_)) return std::nullopt;
    return text.size() == utf8_.bytes.size() && equalFolded(text.data(), utf8_.bytes);
}
