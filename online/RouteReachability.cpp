#include "online/RouteReachability.h"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Route flags of <linux/route.h>, spelled here so the rule stays plain text.
constexpr std::uint32_t kRouteUp = 0x0001;
constexpr std::uint32_t kRouteReject = 0x0200;

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool Hex(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

bool AllZero(std::string_view hex) {
    return !hex.empty() && hex.find_first_not_of('0') == std::string_view::npos;
}

struct RouteSummary {
    bool defaultRoute = false;
    bool anyRoute = false;
};

// One table: each line's interface, whether it is the default route, and its
// flags, at the columns the table puts them in.
template <class Judge> void ReadTable(std::string_view table, bool skipHeader, Judge judge) {
    bool first = true;
    while (!table.empty()) {
        const size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        if (std::exchange(first, false) && skipHeader)
            continue;
        judge(Fields(line));
    }
}

void Count(RouteSummary& summary, std::string_view iface, bool isDefault, std::uint32_t flags) {
    if (iface == "lo" || !(flags & kRouteUp) || (flags & kRouteReject))
        return;
    summary.anyRoute = true;
    if (isDefault)
        summary.defaultRoute = true;
}

} // namespace

TReachability ReachabilityFromRoutes(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    RouteSummary summary;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    ReadTable(ipv4Routes, true, [&](const std::vector<std::string_view>& f) {
        std::uint32_t flags = 0;
        if (f.size() >= 8 && Hex(f[3], flags))
            Count(summary, f[0], AllZero(f[1]) && AllZero(f[7]), flags);
    });
    // Destination PrefixLength Source PrefixLength NextHop Metric RefCnt Use
    // Flags Iface
    ReadTable(ipv6Routes, false, [&](const std::vector<std::string_view>& f) {
        std::uint32_t flags = 0;
        if (f.size() >= 10 && Hex(f[8], flags))
            Count(summary, f[9], AllZero(f[0]) && AllZero(f[1]), flags);
    });
    if (summary.defaultRoute)
        return TReachability::Online;
    return summary.anyRoute ? TReachability::Local : TReachability::Disconnected;
}
