#pragma once

#include "StyleColor.h"

#include <QString>

#include <optional>

// A font as the presentation rules name it; the view resolves it to an installed font.
struct FontSpec {
    QString family;  // empty: the platform's system font
    qreal pointSize = 13;
    bool bold = false;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// How a run of text looks. An absent colour or font is left to the view's defaults.
struct TextStyle {
    std::optional<StyleColor> background;
    std::optional<StyleColor> foreground;
    std::optional<FontSpec> font;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};
