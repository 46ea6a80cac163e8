// Reachability read from the routing tables as /proc/net shows them.

#include "online/RouteReachability.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Column header row of the IPv4 table. Every IPv4 text below starts with it except the
// empty-tables case, which passes empty strings for both tables.
const std::string kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\t"
    "Window\tIRTT\n";

// Builds one tab-separated IPv4 row. Only interface, destination, flags and mask change from case
// to case; gateway, counters, metric, MTU, window and IRTT stay fixed, so each result rests on
// those four fields.
std::string V4(const char* iface, const char* dest, const char* flags, const char* mask) {
    return std::string(iface) + "\t" + dest + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask +
           "\t0\t0\t0\n";
}

// Builds one space-separated IPv6 row with the destination, prefix length, flags and interface
// filled in. The other columns are the same in every row.
std::string V6(const char* dest, const char* prefix, const char* flags, const char* iface) {
    return std::string(dest) + " " + prefix +
           " 00000000000000000000000000000000 00 fd000000000000000000000000000001 00000400 "
           "00000003 00000000 " +
           flags + "     " + iface + "\n";
}

// Destination of the IPv6 default rows and of the /1 half, which differ only in prefix length.
constexpr char kZero6[] = "00000000000000000000000000000000";
constexpr char kLinkLocal6[] = "fe800000000000000000000000000000";

struct TRouteCase {
    const char* what;
    std::string v4, v6;
    TReachability expected;
};

TEST(RouteReachability, ADefaultRouteOnARealInterfaceIsOnline) {
    using R = TReachability;
    // The subnet, host-route and /1 cases expect Local: a route on an interface that is not a
    // default route counts as Local. Loopback alone, rejected defaults and a down default give
    // Disconnected.
    const TRouteCase cases[] = {
        {"IPv4 default route",
         kV4Header + V4("eth0", "00000000", "0003", "00000000") +
             V4("eth0", "000200C0", "0001", "00FFFFFF"),
         "", R::Online},
        {"IPv6 default route only", kV4Header, V6(kZero6, "00", "00000403", "wlan0"), R::Online},
        {"subnet routes only", kV4Header + V4("eth0", "000200C0", "0001", "00FFFFFF"),
         V6(kLinkLocal6, "40", "00000001", "eth0"), R::Local},
        {"loopback only", kV4Header, V6("00000000000000000000000000000001", "80", "80200001", "lo"),
         R::Disconnected},
        {"empty tables", "", "", R::Disconnected},
        {"the kernel's reject route on lo is no way out", kV4Header,
         V6(kZero6, "00", "00200200", "lo"), R::Disconnected},
        {"a reject default route elsewhere neither", kV4Header,
         V6(kZero6, "00", "00000201", "eth0"), R::Disconnected},
        {"a default route that is down", kV4Header + V4("eth0", "00000000", "0002", "00000000"), "",
         R::Disconnected},
        {"a host route is not the default", kV4Header + V4("tun0", "00000000", "0001", "FFFFFFFF"),
         "", R::Local},
        {"an IPv6 /1 half is not the default", kV4Header, V6(kZero6, "01", "00000001", "tun0"),
         R::Local},
        {"damaged lines are passed over",
         kV4Header + "eth0\tzz\n\n\t\t\n" + V4("eth0", "00000000", "xyz", "00000000"),
         "short line\n" + std::string(5000, 'f') + "\n", R::Disconnected},
    };
    // The case label is streamed into each failure so the failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(ReachabilityFromRoutes(c.v4, c.v6), c.expected) << c.what;
}

} // namespace
