#include "Query.h"

namespace {

constexpr std::string_view kNameAttribute = "kMDItemFSName";
constexpr std::string_view kOr = "||";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits at "||" outside double quotes and not escaped.
std::vector<std::string_view> splitTerms(std::string_view text) {
    std::vector<std::string_view> terms;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && text.substr(i, kOr.size()) == kOr) {
            terms.push_back(text.substr(start, i - start));
            start = i + kOr.size();
            ++i;
        }
    }
    terms.push_back(text.substr(start));
    return terms;
}

std::optional<NamePattern> parseTerm(std::string_view term, std::string& error) {
    term = trim(term);
    if (term.substr(0, kNameAttribute.size()) != kNameAttribute) {
        error = "only kMDItemFSName terms are supported: " + std::string(term);
        return std::nullopt;
    }
    term = trim(term.substr(kNameAttribute.size()));
    if (term.substr(0, 2) == "==") term.remove_prefix(2);
    else if (term.substr(0, 1) == "=") term.remove_prefix(1);
    else {
        error = "expected = after kMDItemFSName";
        return std::nullopt;
    }
    term = trim(term);
    if (term.empty() || term.front() != '"') return NamePattern(term, false);

    size_t close = 1;
    while (close < term.size() && term[close] != '"') close += term[close] == '\\' ? 2 : 1;
    if (close >= term.size()) {
        error = "unterminated quoted pattern";
        return std::nullopt;
    }
    bool ignoreCase = false;
    for (char modifier : term.substr(close + 1)) {
        if (modifier == 'c') ignoreCase = true;
        else if (modifier != 'd') {  // diacritics are compared as bytes anyway
            error = std::string("unknown modifier after the pattern: ") + modifier;
            return std::nullopt;
        }
    }
    return NamePattern(term.substr(1, close - 1), ignoreCase);
}

}  // namespace

std::optional<Query> Query::parse(std::string_view text, std::string& error) {
    Query query;
    for (std::string_view term : splitTerms(text)) {
        std::optional<NamePattern> pattern = parseTerm(term, error);
        if (!pattern) return std::nullopt;
        query.patterns_.push_back(std::move(*pattern));
    }
    return query;
}

bool Query::matches(std::string_view name) const {
    for (const NamePattern& pattern : patterns_) {
        if (pattern.matches(name)) return true;
    }
    return false;
}
