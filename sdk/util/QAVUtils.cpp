#include "QAVUtils.h"

#include "QAVFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kFolderName = QAV_SDK_FOLDER_NAME;

// The host's information list; replaced by setInfoDictionary.
std::mutex infoMutex;
QVariantMap& infoList() {
    static QVariantMap info{
        {"CFBundleShortVersionString", QStringLiteral(QAV_APP_VERSION)},
        {"CFBundleVersion", QStringLiteral(QAV_APP_BUILD)},
        {"CFBundleIdentifier", QStringLiteral(QAV_APP_ID)},
        {"CFBundleName", QStringLiteral(QAV_APP_NAME)},
    };
    return info;
}

// base + "/" + folder name; made (with its parents) when nothing exists there.
QString makeFolder(const QString& base, QFile::Permissions permissions) {
    const QString path = base + '/' + QLatin1String(kFolderName);
    if (!QFileInfo::exists(path) && QDir().mkpath(path) && permissions)
        QFile::setPermissions(path, permissions);
    return path;
}

}  // namespace

QString QAVUtils::generateUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString QAVUtils::generateTimestamp() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return QString::number(static_cast<qint64>(std::trunc(seconds)));
}

QString QAVUtils::md5(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The digest stops at the first NUL byte, as a C string would.
    const auto length = static_cast<quint32>(std::strlen(utf8.constData()));
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(utf8.constData(), length),
                                 QCryptographicHash::Md5)
            .toHex());
}

QJsonObject QAVUtils::appInfo() {
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"version", "CFBundleShortVersionString"},
        {"build", "CFBundleVersion"},
        {"app_id", "CFBundleIdentifier"},
        {"app_name", "CFBundleName"},
    };
    const QVariantMap info = infoDictionary();
    QJsonObject record;
    for (const auto& [key, source] : kKeys) {
        const auto it = info.constFind(QLatin1String(source));
        if (it == info.cend() || it->isNull()) break;
        record.insert(QLatin1String(key), it->toString());
    }
    return record;
}

QVariantMap QAVUtils::infoDictionary() {
    std::lock_guard lock(infoMutex);
    return infoList();
}

void QAVUtils::setInfoDictionary(const QVariantMap& info) {
    std::lock_guard lock(infoMutex);
    infoList() = info;
}

QString QAVUtils::QAVDataPath() {
    static const QString path =
        makeFolder(qavfolders::documentsFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner);
    return path;
}

QString QAVUtils::QAVCachePath() {
    static const QString path = makeFolder(qavfolders::cachesFolder(), {});
    return path;
}

QString QAVUtils::QAVTempPath() {
    static const QString path = makeFolder(qavfolders::temporaryFolder(), {});
    return path;
}
