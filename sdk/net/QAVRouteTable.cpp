#include "QAVRouteTable.h"

#include "QAVReachability.h"

#include <QList>

#include <arpa/inet.h>
#include <bit>

namespace {

constexpr unsigned kRouteUp = 0x1;       // RTF_UP
constexpr unsigned kRouteGateway = 0x2;  // RTF_GATEWAY
constexpr unsigned kRouteReject = 0x200; // RTF_REJECT
constexpr int kColumns = 11;             // Iface ... IRTT
constexpr std::uint32_t kLoopbackNet = 127;

std::optional<std::uint32_t> hex(const QByteArray& field) {
    bool ok = false;
    const uint value = field.toUInt(&ok, 16);
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

}  // namespace

std::optional<QList<QAVRoute>> QAVParseRouteTable(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("Iface")) return std::nullopt;
    QList<QAVRoute> routes;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < kColumns) continue;
        const auto destination = hex(f[1]), gateway = hex(f[2]), flags = hex(f[3]),
                   mask = hex(f[7]);
        bool metricOk = false;
        const int metric = f[6].toInt(&metricOk);
        if (!destination || !gateway || !flags || !mask || !metricOk) continue;
        routes.append({f[0], *destination, *gateway, *mask, *flags, metric});
    }
    return routes;
}

std::uint32_t QAVRouteFlags(std::uint32_t destination, const QList<QAVRoute>& routes,
                            const QAVInterfaceLookup& interfaceState) {
    if ((ntohl(destination) >> 24) == kLoopbackNet) return 0;
    const QAVRoute* best = nullptr;
    for (const QAVRoute& route : routes) {
        if (!(route.flags & kRouteUp)) continue;
        if ((destination & route.mask) != (route.destination & route.mask)) continue;
        const int length = std::popcount(route.mask), bestLength =
                                                          best ? std::popcount(best->mask) : -1;
        if (length > bestLength || (length == bestLength && route.metric < best->metric))
            best = &route;
    }
    if (best == nullptr || (best->flags & kRouteReject)) return 0;
    const std::optional<QAVInterfaceState> state = interfaceState(best->interface);
    if (!state || !state->up || state->loopback) return 0;
    std::uint32_t flags = kSCNetworkReachabilityFlagsReachable;
    if (best->gateway == 0 && !(best->flags & kRouteGateway))
        flags |= kSCNetworkReachabilityFlagsIsDirect;
    return flags;
}
