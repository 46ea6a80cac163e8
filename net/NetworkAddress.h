#pragma once
// Where an address leads: into the user's own network (the machine itself,
// the home or office network) or out to the Internet.

#include <string>

// True for an address inside the user's own network, where a feed from
// outside must not lead a request: loopback (127.0.0.0/8, ::1), private
// (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fc00::/7), shared address space
// (100.64.0.0/10), link-local (169.254.0.0/16, fe80::/10), "this host"
// (0.0.0.0/8, ::, which reach the machine itself), and IPv6 addresses that
// carry an IPv4 one by the same rule (mapped, IPv4-compatible, NAT64's
// 64:ff9b::/96, 6to4's 2002::/16; local-use NAT64 64:ff9b:1::/48 always).
// Text that is no numeric address counts as inside: nothing unknown is let
// through.
bool IsPrivateNetworkAddress(const std::string& ip);

// True for an address a picture named by a received message must never make
// the program connect to: everything IsPrivateNetworkAddress counts as
// inside, and multicast (224.0.0.0/4, ff00::/8, and IPv4 multicast carried
// in IPv6).
bool IsLocalOrMulticastAddress(const std::string& ip);
