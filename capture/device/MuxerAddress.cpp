#include "MuxerAddress.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace MuxerAddress {
namespace {

bool connectUnix(const QByteArray& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

bool connectTcp(const QByteArray& hostPort) {
    const qsizetype colon = hostPort.lastIndexOf(':');
    if (colon <= 0) return false;
    const QByteArray host = hostPort.left(colon);
    const QByteArray port = hostPort.mid(colon + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace

bool isOverridden() {
    const char* value = std::getenv(kVariable);
    return value != nullptr && *value != '\0';
}

QString current() {
    return isOverridden() ? QString::fromLocal8Bit(std::getenv(kVariable))
                          : QStringLiteral("UNIX:") + QString::fromLatin1(kSystemSocket);
}

bool isReachable() {
    if (!isOverridden()) return connectUnix(kSystemSocket);
    const QByteArray value(std::getenv(kVariable));
    if (value.startsWith("UNIX:")) return connectUnix(value.mid(5));
    return connectTcp(value);
}

}  // namespace MuxerAddress
