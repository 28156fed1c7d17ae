#include "SdkStartup.h"

#include "QAV.h"

#include <QSettings>

#include <cstdlib>

namespace {
constexpr const char* kKeyEnvironment = "PELKO_APP_KEY";
constexpr const char* kKeySetting = "sdk/applicationKey";
}  // namespace

QString applicationKey() {
    if (const char* env = std::getenv(kKeyEnvironment); env && *env)
        return QString::fromLatin1(env);
    const QString stored = QSettings().value(QLatin1String(kKeySetting)).toString();
    if (!stored.isEmpty()) return stored;
    return QStringLiteral(PELKO_APP_KEY);
}

void startSdk() { QAV::handleCrashWithKey(applicationKey()); }
