#include "IcuMessagePattern.h"

#include "MessagePattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

struct IcuMessagePattern::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

IcuMessagePattern::IcuMessagePattern() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const std::string_view source = MessagePattern::kSource;
    const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
        icu::StringPiece(source.data(), static_cast<int32_t>(source.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(pattern, UREGEX_DOTALL, parseError, status));
    if (U_SUCCESS(status)) impl_->matcher.reset(impl_->pattern->matcher(status));
    if (U_FAILURE(status)) impl_->matcher.reset();
}

IcuMessagePattern::~IcuMessagePattern() = default;

std::optional<std::array<QString, 5>> IcuMessagePattern::search(const QString& text) {
    if (!impl_->matcher) return std::nullopt;
    const icu::UnicodeString input(false, reinterpret_cast<const UChar*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher& m = *impl_->matcher;
    m.reset(input);
    std::optional<std::array<QString, 5>> last;
    while (m.find(status) && U_SUCCESS(status)) {
        if (m.groupCount() != 5) return std::nullopt;
        std::array<QString, 5> groups;
        for (int g = 1; g <= 5; ++g) {
            const int32_t start = m.start(g, status), end = m.end(g, status);
            groups[g - 1] = text.mid(start, end - start);
        }
        last = std::move(groups);
    }
    return last;
}
