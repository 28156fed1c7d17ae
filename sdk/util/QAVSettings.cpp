#include "QAVSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>

namespace {

struct Setting {
    const char* environment;
    const char* settingsKey;
    const char* builtIn;
};

constexpr Setting kCollector{"QAV_COLLECTOR_URL", "QAV/collectorURL", QAV_COLLECTOR_URL};
constexpr Setting kAppStore{"QAV_APPSTORE_URL", "QAV/appStoreURL", QAV_APPSTORE_URL};
constexpr Setting kVersion{"QAV_VERSION_URL", "QAV/versionURL", QAV_VERSION_URL};
constexpr Setting kSalt{"QAV_SIGN_SALT", "QAV/signSalt", QAV_SIGN_SALT};
constexpr Setting kCut{"QAV_SIGN_CUT", "QAV/signCut", QAV_SIGN_CUT};

constexpr Setting kRetryMin{"QAV_RETRY_MIN_DELAY", "QAV/retryMinDelay", "60"};
constexpr Setting kRetryMax{"QAV_RETRY_MAX_DELAY", "QAV/retryMaxDelay", "21600"};
constexpr Setting kMaxRequests{"QAV_QUEUE_MAX_REQUESTS", "QAV/queueMaxRequests", "1000"};
constexpr Setting kMaxBytes{"QAV_QUEUE_MAX_BYTES", "QAV/queueMaxBytes", "67108864"};
constexpr Setting kMaxAge{"QAV_QUEUE_MAX_AGE_DAYS", "QAV/queueMaxAgeDays", "30"};
constexpr Setting kCABundle{"QAV_CA_BUNDLE", "QAV/caBundle", ""};
constexpr Setting kCurlLibrary{"QAV_CURL_LIBRARY", "QAV/curlLibrary", QAV_CURL_SONAME};

constexpr int kDigestDigits = 32;
constexpr int kSignDigits = 4;

QString value(const Setting& setting) {
    if (const char* env = std::getenv(setting.environment))
        return QString::fromLocal8Bit(env);
    // QSettings needs the application's names to find its store; without an
    // application object only the environment and the built-in value count.
    if (QCoreApplication::instance()) {
        const QVariant stored = QSettings().value(QLatin1String(setting.settingsKey));
        if (stored.isValid()) return stored.toString();
    }
    return QString::fromUtf8(setting.builtIn);
}

}  // namespace

QString QAVSettings::collectorBaseURL() { return value(kCollector); }
QString QAVSettings::appStoreLookupBaseURL() { return value(kAppStore); }
QString QAVSettings::versionServiceBaseURL() { return value(kVersion); }
QString QAVSettings::signatureSalt() { return value(kSalt); }
QString QAVSettings::trustedCertificatesFile() { return value(kCABundle); }
QString QAVSettings::curlLibraryFile() {
    // An empty name would make the loader hand back the program itself.
    const QString file = value(kCurlLibrary);
    return file.isEmpty() ? QString::fromUtf8(kCurlLibrary.builtIn) : file;
}

int QAVSettings::signatureCutPosition() {
    bool ok = false;
    const int cut = value(kCut).toInt(&ok);
    // A position that leaves no room for the 4 digits falls back to the built-in one.
    if (ok && cut >= 0 && cut <= kDigestDigits - kSignDigits) return cut;
    return QString::fromUtf8(kCut.builtIn).toInt();
}

namespace {

// A positive whole number, or the built-in value when the setting holds anything else.
qint64 positive(const Setting& setting) {
    bool ok = false;
    const qint64 number = value(setting).toLongLong(&ok);
    return ok && number > 0 ? number : QByteArray(setting.builtIn).toLongLong();
}

}  // namespace

qint64 QAVSettings::retryMinDelaySeconds() { return positive(kRetryMin); }
qint64 QAVSettings::retryMaxDelaySeconds() {
    return qMax(positive(kRetryMax), retryMinDelaySeconds());
}
qint64 QAVSettings::queueMaxRequests() { return positive(kMaxRequests); }
qint64 QAVSettings::queueMaxBytes() { return positive(kMaxBytes); }
qint64 QAVSettings::queueMaxAgeDays() { return positive(kMaxAge); }
