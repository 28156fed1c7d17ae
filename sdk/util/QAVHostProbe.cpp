#include "QAVHostProbe.h"

#include <QFile>
#include <QMessageAuthenticationCode>

namespace qavhost {

namespace {
constexpr int kIdBytes = 16;
}  // namespace

std::optional<quint64> parseMemAvailable(const QByteArray& meminfo) {
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:")) continue;
        // "MemAvailable:   123456 kB"
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        bool ok = false;
        const quint64 kib = fields.value(0).toULongLong(&ok);
        if (ok) return kib;
        return std::nullopt;
    }
    return std::nullopt;
}

QString applicationSpecificId(const QByteArray& machineId, const QByteArray& applicationKey) {
    const QByteArray mac = QMessageAuthenticationCode::hash(machineId.trimmed(), applicationKey,
                                                            QCryptographicHash::Sha256);
    const QByteArray hex = mac.left(kIdBytes).toHex().toUpper();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) +
                               '-' + hex.mid(16, 4) + '-' + hex.mid(20, 12));
}

QString firstLineOrDash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("-");
    // sysfs ends its values with a line feed that is not part of the value.
    const QByteArray line = file.readLine(4096);
    QByteArray value = line.endsWith('\n') ? line.chopped(1) : line;
    if (value.isEmpty()) return QStringLiteral("-");
    return QString::fromUtf8(value);
}

}  // namespace qavhost
