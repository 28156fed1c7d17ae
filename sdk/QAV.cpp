#include "QAV.h"

#include "QAVCrashHandler.h"
#include "QAVRequestManager.h"
#include "QAVUpdateCheck.h"

#include <QJsonValue>

namespace {

QJsonValue jsonValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    const QJsonValue json = QJsonValue::fromVariant(value);
    // fromVariant gives null for what JSON cannot hold; keep its text form instead of
    // losing the pair.
    if (json.isNull()) return value.toString();
    return json;
}

}  // namespace

void QAV::handleCrashWithKey(const QString& key) {
    QAVCrashHandler::setCrashKey(key);
    QAVCrashHandler::installQAVUncaughtExceptionHandler();
    // The manager arranges its own stop at the process's end.
    QAVRequestManager::defaultManager();
}

void QAV::shutdown() {
    QAVRequestManager::shutdownDefaultManager(QAVRequestManager::kExitDeadline);
}

void QAV::setCustomizeValue(const QVariant& value, const QString& key) {
    if (key.isNull()) return;
    QAVCrashHandler::defaultHandler().setCustomizeValueForKey(key, jsonValue(value));
}

void QAV::removeCustomizeValueForKey(const QString& key) {
    if (key.isNull()) return;
    QAVCrashHandler::defaultHandler().removeCustomizeValueForKey(key);
}

void QAV::removeCustomizeValue() { QAVCrashHandler::defaultHandler().removeAllCustomizeValues(); }

void QAV::checkForUpdate(QAVCallback callback, const std::optional<QString>& token) {
    qavupdate::checkForUpdate(std::move(callback), token);
}

void QAV::checkForUpdateInAppStore(QAVCallback callback) {
    checkForUpdate(std::move(callback), std::nullopt);
}

void QAV::checkForUpdateInQAV(QAVCallback callback, const std::optional<QString>& token) {
    checkForUpdate(std::move(callback), token.value_or(QString()));
}
