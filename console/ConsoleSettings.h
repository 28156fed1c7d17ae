#pragma once

#include <QSettings>

// The user's settings of the console: QSettings in the native format under the
// product's organisation and application names.
namespace ConsoleSettings {

inline constexpr char kOrganization[] = "Pelko";
inline constexpr char kApplication[] = "Pelko";
inline constexpr char kHideDate[] = "hideDate";
inline constexpr char kShowDeviceName[] = "showDeviceName";

inline QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
}

}  // namespace ConsoleSettings
