#include "QAVRouteTable.h"

#include <QFile>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::optional<QAVInterfaceState> interfaceState(const QByteArray& name) {
    if (name.size() >= IFNAMSIZ) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), static_cast<size_t>(name.size()));
    const bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return QAVInterfaceState{(request.ifr_flags & IFF_UP) != 0,
                             (request.ifr_flags & IFF_LOOPBACK) != 0};
}

}  // namespace

std::optional<std::uint32_t> QAVReadAddressFlags(std::uint32_t destination) {
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<QList<QAVRoute>> routes = QAVParseRouteTable(table.readAll());
    if (!routes) return std::nullopt;
    return QAVRouteFlags(destination, *routes, interfaceState);
}

std::optional<std::uint32_t> QAVReadHostFlags(const QByteArray& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostName.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return 0;
    const std::uint32_t address =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return QAVReadAddressFlags(address);
}
