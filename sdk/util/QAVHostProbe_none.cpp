#include "QAVHostProbe.h"

// Hosts without a probe of their own report the record's fallbacks.
namespace qavhost {

QString vendor() { return QStringLiteral("-"); }
QString osType() { return QStringLiteral("-"); }
QString productName() { return QStringLiteral("-"); }
std::optional<QByteArray> machineId() { return std::nullopt; }
std::optional<quint64> availableMemoryKiB() { return std::nullopt; }
QString hardwareAddress(const char*) { return QStringLiteral("if_nametoindex failure"); }

}  // namespace qavhost
