#include "QAVSystemInfo.h"

#include "QAVHostProbe.h"
#include "QAVLog.h"
#include "QAVRequestManager.h"
#include "QAVUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <limits>
#include <sys/statvfs.h>

namespace {

constexpr quint64 kUnknownSize = std::numeric_limits<quint64>::max();
constexpr const char* kInterfaceName = "en0";
// Keys the identifier when the host's information list has no application id.
constexpr const char* kFallbackIdKey = "QAV";

QJsonObject buildCachedPart() {
    QJsonObject record;
    const std::optional<QString> id = QAVSystemInfo::deviceID();
    record.insert("device_id", id.value_or(QStringLiteral("-")));
    record.insert("brand", qavhost::vendor());
    record.insert("sub_brand", QAVSystemInfo::deviceModel());
    record.insert("os_type", qavhost::osType());
    record.insert("os_version", QSysInfo::prettyProductName());
    record.insert("is_debuggable", QAVSystemInfo::isDebuggable());
    record.insert("network_type", QAVRequestManager::networkType());
    record.insert("resolution", QAVSystemInfo::screenResolution());
    return record;
}

// JSON numbers hold 64-bit integers up to 2^63 - 1 exactly; larger ones (only the
// all-ones "unknown") go out as the nearest double.
QJsonValue sizeValue(quint64 kib) {
    if (kib > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return QJsonValue(static_cast<double>(kib));
    return QJsonValue(static_cast<qint64>(kib));
}

}  // namespace

quint64 QAVSystemInfo::freeDiskspaceAt(const QString& path) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0) return kUnknownSize;
    return (static_cast<quint64>(fs.f_bavail) * fs.f_frsize) >> 10;
}

quint64 QAVSystemInfo::getFreeDiskspace() {
    // The data folder may not exist yet (it is made with the first saved request); its
    // parent lies on the same file system as a rule.
    const QString folder = QAVUtils::dataFolder();
    const quint64 free = freeDiskspaceAt(folder);
    return free != kUnknownSize ? free : freeDiskspaceAt(QFileInfo(folder).path());
}

quint64 QAVSystemInfo::getFreeMemory() {
    const std::optional<quint64> kib = qavhost::availableMemoryKiB();
    if (!kib) {
        QAVLog("Failed to fetch vm statistics");
        return 0;
    }
    return *kib;
}

QString QAVSystemInfo::macAddress() { return qavhost::hardwareAddress(kInterfaceName); }

QString QAVSystemInfo::deviceModel() { return qavhost::productName(); }

QString QAVSystemInfo::resolutionText(QSizeF points, double scale) {
    return QStringLiteral("%1 x %2")
        .arg(static_cast<qint32>(points.width() * scale))
        .arg(static_cast<qint32>(points.height() * scale));
}

// Read through the objects' properties, so that the SDK does not link the GUI module and
// a program without one (a command-line tool) loads none: only a GUI application has
// the primaryScreen property, and the screen its size and pixel ratio.
QString QAVSystemInfo::screenResolution() {
    const QCoreApplication* app = QCoreApplication::instance();
    const QObject* screen = app ? app->property("primaryScreen").value<QObject*>() : nullptr;
    if (!screen) return resolutionText({}, 0);
    return resolutionText(screen->property("size").toSize(),
                          screen->property("devicePixelRatio").toReal());
}

bool QAVSystemInfo::isFirstRunWithKey(const QString& key) {
    const QString marker = QAVUtils::md5(key);
    QSettings settings;
    if (settings.contains(marker)) return true;
    settings.setValue(marker, QStringLiteral("1"));
    settings.sync();
    return false;
}

std::optional<QString> QAVSystemInfo::deviceID() {
    const std::optional<QByteArray> machine = qavhost::machineId();
    if (!machine) return std::nullopt;
    QString appId = QAVUtils::appInfo().value("app_id").toString();
    if (appId.isEmpty()) appId = QLatin1String(kFallbackIdKey);
    return qavhost::applicationSpecificId(*machine, appId.toUtf8());
}

QJsonObject QAVSystemInfo::systemInfo() {
    static const QJsonObject cached = buildCachedPart();
    QJsonObject record = cached;
    record.insert("free_ram", sizeValue(getFreeMemory()));
    record.insert("free_space", sizeValue(getFreeDiskspace()));
    return record;
}
