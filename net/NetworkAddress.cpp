#include "net/NetworkAddress.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>

namespace {

bool IsPrivateV4(const unsigned char a[4]) {
    return a[0] == 0 ||                            // 0.0.0.0/8
           a[0] == 10 ||                           // 10.0.0.0/8
           a[0] == 127 ||                          // 127.0.0.0/8
           (a[0] == 100 && (a[1] & 0xC0) == 64) || // 100.64.0.0/10
           (a[0] == 169 && a[1] == 254) ||         // 169.254.0.0/16
           (a[0] == 172 && (a[1] & 0xF0) == 16) || // 172.16.0.0/12
           (a[0] == 192 && a[1] == 168);           // 192.168.0.0/16
}

// The IPv4 address an IPv6 address carries to its destination, or null:
// mapped (::ffff:0:0/96), IPv4-compatible (::/96), NAT64's well-known
// prefix (64:ff9b::/96) and 6to4 (2002::/16). Through a translator or a
// relay such an address reaches the IPv4 one, so it is judged as that.
const unsigned char* CarriedV4(const unsigned char v6[16]) {
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char kCompatible[12] = {};
    static const unsigned char kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(v6, kMapped, 12) == 0 || std::memcmp(v6, kCompatible, 12) == 0 ||
        std::memcmp(v6, kNat64, 12) == 0)
        return v6 + 12;
    if (v6[0] == 0x20 && v6[1] == 0x02)
        return v6 + 2;
    return nullptr;
}

} // namespace

bool IsPrivateNetworkAddress(const std::string& ip) {
    unsigned char v4[4];
    if (inet_pton(AF_INET, ip.c_str(), v4) == 1)
        return IsPrivateV4(v4);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, ip.c_str(), v6) != 1)
        return true;
    static const unsigned char kZero[16] = {};
    if (std::memcmp(v6, kZero, 15) == 0 && (v6[15] == 0 || v6[15] == 1)) // :: and ::1
        return true;
    if (const unsigned char* carried = CarriedV4(v6))
        return IsPrivateV4(carried);
    return (v6[0] & 0xFE) == 0xFC ||                    // fc00::/7
           (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80) || // fe80::/10
           // NAT64 for local use (64:ff9b:1::/48): translates into the
           // operator's own network, where the carried part is not told.
           (v6[0] == 0 && v6[1] == 0x64 && v6[2] == 0xFF && v6[3] == 0x9B && v6[4] == 0 &&
            v6[5] == 1);
}

bool IsLocalOrMulticastAddress(const std::string& ip) {
    if (IsPrivateNetworkAddress(ip))
        return true;
    unsigned char v4[4];
    if (inet_pton(AF_INET, ip.c_str(), v4) == 1)
        return (v4[0] & 0xF0) == 224;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, ip.c_str(), v6) != 1)
        return true;
    if (const unsigned char* carried = CarriedV4(v6))
        return (carried[0] & 0xF0) == 224;
    return v6[0] == 0xFF;
}
