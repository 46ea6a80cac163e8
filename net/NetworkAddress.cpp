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

} // namespace

bool IsPrivateNetworkAddress(const std::string& ip) {
    unsigned char v4[4];
    if (inet_pton(AF_INET, ip.c_str(), v4) == 1)
        return IsPrivateV4(v4);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, ip.c_str(), v6) != 1)
        return true;
    static const unsigned char kZero[16] = {};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, kZero, 15) == 0 && (v6[15] == 0 || v6[15] == 1)) // :: and ::1
        return true;
    if (std::memcmp(v6, kMapped, 12) == 0) // ::ffff:a.b.c.d
        return IsPrivateV4(v6 + 12);
    return (v6[0] & 0xFE) == 0xFC ||                  // fc00::/7
           (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80); // fe80::/10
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
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, kMapped, 12) == 0)
        return (v6[12] & 0xF0) == 224;
    return v6[0] == 0xFF;
}
