#include "QAVReachability.h"

#include "QAVRouteTable.h"
#include "QAVRouteWatcher.h"

#include "NotificationCenter.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr std::uint32_t kLinkLocalNet = 0xA9FE0000;  // 169.254.0.0, host order
constexpr std::uint32_t kOnTrafficOrDemand = kSCNetworkReachabilityFlagsConnectionOnTraffic |
                                             kSCNetworkReachabilityFlagsConnectionOnDemand;

class AddressTarget final : public QAVReachabilityTarget {
public:
    explicit AddressTarget(std::uint32_t address) : address_(address) {}
    std::optional<std::uint32_t> flags() const override { return QAVReadAddressFlags(address_); }

private:
    std::uint32_t address_;  // network order
};

class HostTarget final : public QAVReachabilityTarget {
public:
    explicit HostTarget(QByteArray host) : host_(std::move(host)) {}
    std::optional<std::uint32_t> flags() const override { return QAVReadHostFlags(host_); }

private:
    QByteArray host_;
};

sockaddr_in ipv4(std::uint32_t hostOrderAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

}  // namespace

std::unique_ptr<QAVRouteWatcher> QAVReachabilityTarget::watch(std::function<void()> onChange) {
    return QAVRouteWatcher::start(std::move(onChange));
}

std::unique_ptr<QAVReachability> QAVReachability::reachabilityWithHostName(
    const QString& hostName) {
    if (hostName.isEmpty()) return nullptr;
    return std::make_unique<QAVReachability>(std::make_unique<HostTarget>(hostName.toUtf8()));
}

std::unique_ptr<QAVReachability> QAVReachability::reachabilityWithAddress(
    const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    return std::make_unique<QAVReachability>(
        std::make_unique<AddressTarget>(address.sin_addr.s_addr));
}

std::unique_ptr<QAVReachability> QAVReachability::reachabilityForInternetConnection() {
    return reachabilityWithAddress(ipv4(0));
}

std::unique_ptr<QAVReachability> QAVReachability::reachabilityForLocalWiFi() {
    std::unique_ptr<QAVReachability> reachability = reachabilityWithAddress(ipv4(kLinkLocalNet));
    if (reachability) reachability->alwaysReturnLocalWiFiStatus_ = true;
    return reachability;
}

QAVReachability::QAVReachability(std::unique_ptr<QAVReachabilityTarget> target)
    : reachabilityRef_(std::move(target)) {}

QAVReachability::~QAVReachability() { stopNotifier(); }

bool QAVReachability::startNotifier() {
    Q_ASSERT(!watcher_ || watcherThread_ == QThread::currentThread());
    lastFlags_ = reachabilityRef_->flags();
    watcher_ = reachabilityRef_->watch([this] { flagsMayHaveChanged(); });
    watcherThread_ = QThread::currentThread();
    return watcher_ != nullptr;
}

void QAVReachability::stopNotifier() {
    Q_ASSERT(!watcher_ || watcherThread_ == QThread::currentThread());
    watcher_.reset();
}

void QAVReachability::flagsMayHaveChanged() {
    const std::optional<std::uint32_t> flags = reachabilityRef_->flags();
    if (flags == lastFlags_) return;
    lastFlags_ = flags;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kNetworkReachabilityChangedNotification), this, {});
}

QAVNetworkStatus QAVReachability::currentReachabilityStatus() const {
    const std::optional<std::uint32_t> flags = reachabilityRef_->flags();
    if (!flags) return QAVNetworkStatusNone;
    return alwaysReturnLocalWiFiStatus_ ? localWiFiStatusForFlags(*flags)
                                        : networkStatusForFlags(*flags);
}

bool QAVReachability::connectionRequired() const {
    const std::optional<std::uint32_t> flags = reachabilityRef_->flags();
    return flags && (*flags & kSCNetworkReachabilityFlagsConnectionRequired);
}

QAVNetworkStatus QAVReachability::networkStatusForFlags(std::uint32_t flags) {
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return QAVNetworkStatusNone;
    QAVNetworkStatus status = (flags & kSCNetworkReachabilityFlagsConnectionRequired)
                                  ? QAVNetworkStatusNone
                                  : QAVNetworkStatusWiFi;
    if ((flags & kOnTrafficOrDemand) && !(flags & kSCNetworkReachabilityFlagsInterventionRequired))
        status = QAVNetworkStatusWiFi;
    // IsDirect (bit 17), not IsWWAN (bit 18), is what selects 2.
    if (flags & kSCNetworkReachabilityFlagsIsDirect) status = QAVNetworkStatusWWAN;
    return status;
}

QAVNetworkStatus QAVReachability::localWiFiStatusForFlags(std::uint32_t flags) {
    constexpr std::uint32_t both =
        kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
    return (flags & both) == both ? QAVNetworkStatusWiFi : QAVNetworkStatusNone;
}
