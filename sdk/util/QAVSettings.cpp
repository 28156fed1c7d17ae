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

int QAVSettings::signatureCutPosition() {
    bool ok = false;
    const int cut = value(kCut).toInt(&ok);
    // A position that leaves no room for the 4 digits falls back to the built-in one.
    if (ok && cut >= 0 && cut <= kDigestDigits - kSignDigits) return cut;
    return QString::fromUtf8(kCut.builtIn).toInt();
}
