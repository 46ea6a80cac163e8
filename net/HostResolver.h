#pragma once
// Name resolution with a time limit and a cancel: the system resolver can
// block for many seconds on a dead name server.

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

struct TResolvedAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

// The TCP addresses of host, in the resolver's order. A literal IPv4 or IPv6
// address is taken as it is. Throws ENetError: ConnectFailed when the name
// does not resolve, TimedOut past the deadline, Cancelled when cancelFd
// becomes readable.
std::vector<TResolvedAddress> ResolveHost(const std::string& host, std::uint16_t port,
                                          std::chrono::steady_clock::time_point deadline,
                                          int cancelFd);

// True when host is a literal IPv4 or IPv6 address.
bool IsIpLiteral(const std::string& host);
