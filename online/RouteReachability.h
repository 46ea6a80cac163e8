#pragma once
// Reachability read from the kernel's routing tables, as Linux shows them in
// /proc/net/route and /proc/net/ipv6_route: a usable default route means the
// way out is there; routes on a real interface only, the local link; nothing
// beyond the loopback, disconnected. Plain text in, no file read here.

#include "online/WakeRules.h"

#include <string_view>

TReachability ReachabilityFromRoutes(std::string_view ipv4Routes, std::string_view ipv6Routes);
