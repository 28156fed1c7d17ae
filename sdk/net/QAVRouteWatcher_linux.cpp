#include "QAVRouteWatcher.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kReadChunk = 16 * 1024;

class NetlinkWatcher final : public QAVRouteWatcher {
public:
    NetlinkWatcher(int fd, std::function<void()> onChange)
        : fd_(fd), notifier_(fd, QSocketNotifier::Read), onChange_(std::move(onChange)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
    }
    ~NetlinkWatcher() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

private:
    // The messages only say that something changed; the flags are read afresh.
    void drain() {
        char buffer[kReadChunk];
        bool any = false;
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                any = true;
                continue;
            }
            // ENOBUFS: events were dropped; something changed all the same.
            if (n < 0 && errno == ENOBUFS) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (any) onChange_();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::function<void()> onChange_;
};

}  // namespace

std::unique_ptr<QAVRouteWatcher> QAVRouteWatcher::start(std::function<void()> onChange) {
    if (QAbstractEventDispatcher::instance() == nullptr) return nullptr;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<NetlinkWatcher>(fd, std::move(onChange));
}
