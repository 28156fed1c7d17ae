#pragma once

#include "TextStyle.h"

// The colours and fonts of the log, by the platform's named colours and their
// published component values.
namespace LogStyle {

constexpr StyleColor clearColor() { return StyleColor::rgbF(0, 0, 0, 0); }
constexpr StyleColor blackColor() { return StyleColor::rgbF(0, 0, 0); }
constexpr StyleColor whiteColor() { return StyleColor::rgbF(1, 1, 1); }
constexpr StyleColor grayColor() { return StyleColor::rgbF(0.5, 0.5, 0.5); }
constexpr StyleColor lightGrayColor() { return StyleColor::rgbF(2.0 / 3, 2.0 / 3, 2.0 / 3); }
constexpr StyleColor redColor() { return StyleColor::rgbF(1, 0, 0); }
constexpr StyleColor orangeColor() { return StyleColor::rgbF(1, 0.5, 0); }
constexpr StyleColor blueColor() { return StyleColor::rgbF(0, 0, 1); }
constexpr StyleColor brownColor() { return StyleColor::rgbF(0.6, 0.4, 0.2); }
constexpr StyleColor amberColor() {
    return StyleColor::rgbF(0.9607843137254902, 0.6705882352941176, 0.20784313725490197, 1.0);
}

inline const QString kMenlo = QStringLiteral("Menlo");

// Device label, date and message.
inline const FontSpec& messageFont() {
    static const FontSpec f{kMenlo, 13, false};
    return f;
}
// The relay-start separator.
inline const FontSpec& separatorFont() {
    static const FontSpec f{kMenlo, 16, false};
    return f;
}
// The process label: the bold system font.
inline const FontSpec& processFont() {
    static const FontSpec f{QString(), 14, true};
    return f;
}

}  // namespace LogStyle
