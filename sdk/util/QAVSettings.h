#pragma once

#include <QString>

// The SDK's build-time settings that a user or host may override. Each is read on every
// call: first the environment variable, then the QSettings key (the application's own
// settings store), then the value the build was configured with. None of them is ever
// written to a log line. Thread safety: any thread.
class QAVSettings {
public:
    // Base URL of the crash collector; empty means reports are neither written nor sent.
    // QAV_COLLECTOR_URL, "QAV/collectorURL".
    static QString collectorBaseURL();
    // Scheme and host of the App Store lookup service. QAV_APPSTORE_URL, "QAV/appStoreURL".
    static QString appStoreLookupBaseURL();
    // Scheme and host of the maker's version service. QAV_VERSION_URL, "QAV/versionURL".
    static QString versionServiceBaseURL();
    // The report signature's salt (5 ASCII characters) and the position of its 4 digits
    // in the 32-digit digest (0 to 28); both shared with the collector.
    // QAV_SIGN_SALT, "QAV/signSalt"; QAV_SIGN_CUT, "QAV/signCut".
    static QString signatureSalt();
    static int signatureCutPosition();
};
