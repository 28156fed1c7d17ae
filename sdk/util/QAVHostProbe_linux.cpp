#include "QAVHostProbe.h"

#include <QFile>

#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Linux has no platform registry: the firmware's DMI table, systemd's machine id and
// the kernel's memory counters stand in.
namespace qavhost {

QString vendor() { return firstLineOrDash(QStringLiteral("/sys/class/dmi/id/sys_vendor")); }

QString osType() { return QStringLiteral("Linux"); }

QString productName() {
    return firstLineOrDash(QStringLiteral("/sys/class/dmi/id/product_name"));
}

std::optional<QByteArray> machineId() {
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray id = file.read(256).trimmed();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::optional<quint64> availableMemoryKiB() {
    QFile file(QStringLiteral("/proc/meminfo"));
    // /proc files report a size of 0: read to the end, not by size.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parseMemAvailable(file.readAll());
}

QString hardwareAddress(const char* interface) {
    if (::if_nametoindex(interface) == 0) return QStringLiteral("if_nametoindex failure");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return QStringLiteral("sysctl mgmtInfoBase failure");
    ifreq request{};
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    const int rc = ::ioctl(fd, SIOCGIFHWADDR, &request);
    ::close(fd);
    if (rc != 0) return QStringLiteral("sysctl msgBuffer failure");
    const auto* a = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4],
                             a[5]);
}

}  // namespace qavhost
