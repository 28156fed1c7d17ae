#pragma once

#include "StyledSegment.h"

#include <QColor>

// The colours and fonts of the log, by the platform's named colours and their
// published component values. Each colour is made once: the rules take several a record.
namespace LogStyle {

inline const QColor& clearColor() {
    static const QColor c = QColor::fromRgbF(0, 0, 0, 0);
    return c;
}
inline const QColor& blackColor() {
    static const QColor c = QColor::fromRgbF(0, 0, 0);
    return c;
}
inline const QColor& whiteColor() {
    static const QColor c = QColor::fromRgbF(1, 1, 1);
    return c;
}
inline const QColor& grayColor() {
    static const QColor c = QColor::fromRgbF(0.5, 0.5, 0.5);
    return c;
}
inline const QColor& lightGrayColor() {
    static const QColor c = QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);
    return c;
}
inline const QColor& redColor() {
    static const QColor c = QColor::fromRgbF(1, 0, 0);
    return c;
}
inline const QColor& orangeColor() {
    static const QColor c = QColor::fromRgbF(1, 0.5, 0);
    return c;
}
inline const QColor& blueColor() {
    static const QColor c = QColor::fromRgbF(0, 0, 1);
    return c;
}
inline const QColor& brownColor() {
    static const QColor c = QColor::fromRgbF(0.6, 0.4, 0.2);
    return c;
}
inline const QColor& amberColor() {
    static const QColor c =
        QColor::fromRgbF(0.9607843137254902, 0.6705882352941176, 0.20784313725490197, 1.0);
    return c;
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
