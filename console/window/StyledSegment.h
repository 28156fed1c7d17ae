#pragma once

#include "TextStyle.h"

#include <QColor>
#include <QString>

#include <optional>

// How a run of the window's text looks: a presentation style in the window's colour
// type, converted once for each style the text store keeps. An absent colour or font is
// left to the view's defaults.
struct ShownStyle {
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    std::optional<FontSpec> font;

    static ShownStyle of(const TextStyle& style) {
        const auto color = [](const std::optional<StyleColor>& c) -> std::optional<QColor> {
            if (!c) return std::nullopt;
            return QColor(*c);
        };
        return {color(style.background), color(style.foreground), style.font};
    }
};

// One run of appended text. An absent colour or font is left to the view's defaults.
struct StyledSegment {
    QString text;
    std::optional<StyleColor> background;
    std::optional<StyleColor> foreground;
    std::optional<FontSpec> font;
};
