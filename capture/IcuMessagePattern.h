#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>

// The message pattern compiled by ICU with UREGEX_DOTALL: the reference that the
// specialised matcher is checked against, and the baseline of its benchmark. Not used
// by the product.
class IcuMessagePattern {
public:
    IcuMessagePattern();
    ~IcuMessagePattern();

    // The five groups of the last match in `text` (the whole text is the searched
    // range), or nothing.
    std::optional<std::array<QString, 5>> search(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
