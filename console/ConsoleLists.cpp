#include "ConsoleLists.h"

namespace ConsoleLists {

QStringList highlightProcesses() {
    return {QStringLiteral("amfid"), QStringLiteral("itunesstored"), QStringLiteral("installd"),
            QStringLiteral("profiled")};
}

QStringList blockedProcesses() {
    static const char* const kNames[] = {
        "kernel", "atc", "lsd", "assetsd", "assistant_service", "assertiond", "backboardd",
        "cloudd", "calaccessd", "callservicesd", "configd", "discoveryd", "dataaccessd",
        "familycircled", "geod", "geocorrectiond", "healthd", "kbd", "locationd", "lockdownd",
        "identityservicesd", "mediaserverd", "mstreamd", "networkd", "nfcd", "sharingd", "seld",
        "searchd", "safarifetcherd", "syncdefaultsd", "pipelined", "pppd", "tccd", "timed", "ubd",
        "wifid", "CommCenter", "CallHistorySyncHelper", "InCallService", "SpringBoard",
        "WirelessRadioManagerd", "MessagesNotificationViewService", "com.apple.AppleHDQGasGauge",
        "com.apple.voicetrigger.voicetriggerservice", "com.apple.WebKit.WebContent", "AppStore",
        "MobileMail", "MobileCal", "MobileSafari", "MobileSMS", "Preferences", "UserEventAgent",
    };
    static_assert(std::size(kNames) == 52);
    QStringList names;
    names.reserve(std::size(kNames));
    for (const char* name : kNames) names.append(QString::fromLatin1(name));
    return names;
}

}  // namespace ConsoleLists
