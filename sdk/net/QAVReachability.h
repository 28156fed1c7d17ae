#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct sockaddr_in;
class QAVRouteWatcher;

// How a target can be reached: 0 none, 1 Wi-Fi, 2 WWAN.
enum QAVNetworkStatus : std::int64_t {
    QAVNetworkStatusNone = 0,
    QAVNetworkStatusWiFi = 1,
    QAVNetworkStatusWWAN = 2,
};

// The SystemConfiguration reachability flags that the decisions read.
enum : std::uint32_t {
    kSCNetworkReachabilityFlagsReachable = 0x2,
    kSCNetworkReachabilityFlagsConnectionRequired = 0x4,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 0x8,
    kSCNetworkReachabilityFlagsInterventionRequired = 0x10,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 0x20,
    kSCNetworkReachabilityFlagsIsDirect = 0x20000,
};

// Posted on the default NotificationCenter, object the QAVReachability, no user info.
inline constexpr const char* kNetworkReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

// Where the flag word of a target comes from (the system's `reachabilityRef`).
class QAVReachabilityTarget {
public:
    virtual ~QAVReachabilityTarget() = default;
    // The current flags, or none when they cannot be read. Any thread; may block (a host
    // name is resolved).
    virtual std::optional<std::uint32_t> flags() const = 0;
    // Starts calling `onChange` from the calling thread's event loop whenever the flags
    // may have changed, until the result is destroyed; none when that cannot be done.
    // By default: the kernel's route, address and link events (QAVRouteWatcher).
    virtual std::unique_ptr<QAVRouteWatcher> watch(std::function<void()> onChange);
};

// Tells whether the network, a host or an IPv4 address can be reached. On Linux the
// flags come from the kernel's routing table (see QAVRouteTable.h): Reachable and IsDirect
// are the only bits ever set, so the general decision gives 1 for a route through a
// gateway and 2 for a direct route.
//
// Threads: the status reads may be called from any thread. startNotifier, stopNotifier
// and destruction belong to one thread, whose event loop delivers the change events.
class QAVReachability {
public:
    // Each factory returns a new object, or none when the target cannot be watched.
    static std::unique_ptr<QAVReachability> reachabilityWithHostName(const QString& hostName);
    static std::unique_ptr<QAVReachability> reachabilityWithAddress(const sockaddr_in& address);
    // 0.0.0.0: the Internet connection in general.
    static std::unique_ptr<QAVReachability> reachabilityForInternetConnection();
    // 169.254.0.0, with the local Wi-Fi decision; never reports 2.
    static std::unique_ptr<QAVReachability> reachabilityForLocalWiFi();

    // An object over a flag source of the caller's; the factories are the usual way.
    explicit QAVReachability(std::unique_ptr<QAVReachabilityTarget> target);
    ~QAVReachability();  // stops the notifier
    QAVReachability(const QAVReachability&) = delete;
    QAVReachability& operator=(const QAVReachability&) = delete;

    // Starts posting kNetworkReachabilityChangedNotification whenever the flags change,
    // from the calling thread's event loop. False when that thread has no event loop or
    // the platform gives no change events.
    bool startNotifier();
    void stopNotifier();

    // The decision of the current flags; 0 when they cannot be read.
    QAVNetworkStatus currentReachabilityStatus() const;
    // Whether the current flags have ConnectionRequired; false when they cannot be read.
    bool connectionRequired() const;

    static QAVNetworkStatus networkStatusForFlags(std::uint32_t flags);
    static QAVNetworkStatus localWiFiStatusForFlags(std::uint32_t flags);

    bool alwaysReturnLocalWiFiStatus() const { return alwaysReturnLocalWiFiStatus_; }
    const QAVReachabilityTarget& reachabilityRef() const { return *reachabilityRef_; }

private:
    void flagsMayHaveChanged();

    bool alwaysReturnLocalWiFiStatus_ = false;
    std::unique_ptr<QAVReachabilityTarget> reachabilityRef_;
    // Owned by the thread that started the notifier, which alone stops it.
    std::unique_ptr<QAVRouteWatcher> watcher_;
    const void* watcherThread_ = nullptr;
    std::optional<std::uint32_t> lastFlags_;
};
