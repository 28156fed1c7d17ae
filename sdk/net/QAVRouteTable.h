#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

// The reachability flag source of platforms without SystemConfiguration: a target is
// Reachable when the kernel's IPv4 routing table has a route to it through an interface
// that is up and not a loopback, and IsDirect when that route has no gateway. No other
// flag is ever set. Addresses are in network byte order (as in sin_addr.s_addr).

struct QAVRoute {
    QByteArray interface;
    std::uint32_t destination = 0;
    std::uint32_t gateway = 0;
    std::uint32_t mask = 0;
    unsigned flags = 0;  // RTF_UP 0x1, RTF_GATEWAY 0x2, RTF_REJECT 0x200
    int metric = 0;
};

struct QAVInterfaceState {
    bool up = false;
    bool loopback = false;
};
using QAVInterfaceLookup =
    std::function<std::optional<QAVInterfaceState>(const QByteArray& interface)>;

// Parses the text of /proc/net/route; none when it is not that table. Lines that do not
// parse are skipped.
std::optional<QList<QAVRoute>> QAVParseRouteTable(const QByteArray& text);

// The flag word for a destination: the longest matching route (then the lowest metric)
// decides. Loopback destinations (127.0.0.0/8) are never Reachable.
std::uint32_t QAVRouteFlags(std::uint32_t destination, const QList<QAVRoute>& routes,
                            const QAVInterfaceLookup& interfaceState);

// The machine's flags for an address, or none when the routing table cannot be read.
std::optional<std::uint32_t> QAVReadAddressFlags(std::uint32_t destination);
// A host name is resolved (IPv4) first; a name that does not resolve gives 0.
std::optional<std::uint32_t> QAVReadHostFlags(const QByteArray& hostName);
