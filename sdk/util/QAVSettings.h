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

    // The request queue. A request that failed in transport waits, from its second
    // failure on, a delay that doubles from the first to the second value (seconds;
    // 60 and 21600). QAV_RETRY_MIN_DELAY, "QAV/retryMinDelay"; QAV_RETRY_MAX_DELAY,
    // "QAV/retryMaxDelay".
    static qint64 retryMinDelaySeconds();
    static qint64 retryMaxDelaySeconds();
    // Bounds of the queue: requests (1000), bytes (64 MiB) and age in days (30).
    // QAV_QUEUE_MAX_REQUESTS, "QAV/queueMaxRequests"; QAV_QUEUE_MAX_BYTES,
    // "QAV/queueMaxBytes"; QAV_QUEUE_MAX_AGE_DAYS, "QAV/queueMaxAgeDays".
    static qint64 queueMaxRequests();
    static qint64 queueMaxBytes();
    static qint64 queueMaxAgeDays();

    // A PEM file of the certificates that https peers are verified against, in place of
    // the system's; empty: the system's. For a collector behind a private authority.
    // QAV_CA_BUNDLE, "QAV/caBundle".
    static QString trustedCertificatesFile();

    // The file the HTTP client loads libcurl from when it first sends: a name the
    // dynamic loader looks up, or a path. Built in: the soname of the libcurl the build
    // was made with ("libcurl.so.4"). QAV_CURL_LIBRARY, "QAV/curlLibrary".
    static QString curlLibraryFile();
};
