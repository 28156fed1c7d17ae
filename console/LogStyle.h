#pragma once

#include "StyledSegment.h"

#include <QColor>

// The colours and fonts of the log, by the platform's named colours and their
// published component values.
namespace LogStyle {

inline QColor clearColor() { return QColor::fromRgbF(0, 0, 0, 0); }
inline QColor blackColor() { return QColor::fromRgbF(0, 0, 0); }
inline QColor whiteColor() { return QColor::fromRgbF(1, 1, 1); }
inline QColor grayColor() { return QColor::fromRgbF(0.5, 0.5, 0.5); }
inline QColor lightGrayColor() { return QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3); }
inline QColor redColor() { return QColor::fromRgbF(1, 0, 0); }
inline QColor orangeColor() { return QColor::fromRgbF(1, 0.5, 0); }
inline QColor blueColor() { return QColor::fromRgbF(0, 0, 1); }
inline QColor brownColor() { return QColor::fromRgbF(0.6, 0.4, 0.2); }
inline QColor amberColor() {
    return QColor::fromRgbF(0.9607843137254902, 0.6705882352941176, 0.20784313725490197, 1.0);
}

inline const QString kMenlo = QStringLiteral("Menlo");

// Device label, date and message.
inline FontSpec messageFont() { return {kMenlo, 13, false}; }
// The relay-start separator.
inline FontSpec separatorFont() { return {kMenlo, 16, false}; }
// The process label: the bold system font.
inline FontSpec processFont() { return {QString(), 14, true}; }

}  // namespace LogStyle
