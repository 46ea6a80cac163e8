#pragma once
// The directory of known mail domains that comes with the program
// (Data/MailServers.dat): section "Domains" names, for each domain, the number
// n of the section "Server" + n holding the servers, ports and hints of that
// mail provider. The file is only read; each object reads it once, whole, and
// is meant to live for one lookup. Main thread only.

#include "core/MemIniFileW.h"

#include <cstdint>
#include <memory>
#include <string>

class TMailServerDirectory {
public:
    // A missing or unreadable file gives an empty directory, where every
    // address is unknown.
    explicit TMailServerDirectory(const std::u16string& fileName);
    // The shipped directory: DataDir + "/MailServers.dat".
    TMailServerDirectory();
    ~TMailServerDirectory();

    // The number of the server section for the domain of the address, or -1
    // when the domain is not listed or its section does not exist.
    int32_t Lookup(const std::u16string& address);

    // The values of section "Server" + n, with the defaults given.
    std::u16string ReadString(int32_t n, const std::u16string& key, const std::u16string& def);
    int32_t ReadInteger(int32_t n, const std::u16string& key, int32_t def);
    bool ReadBool(int32_t n, const std::u16string& key, bool def);

    static std::u16string DefaultFileName();
    static std::u16string ServerSection(int32_t n);

private:
    std::unique_ptr<TMemIniFileW> ini_;
};

// The text after the first "@" of an address, unchanged; empty without "@".
std::u16string AddressDomain(const std::u16string& address);
// The text before the first "@"; the whole text without "@".
std::u16string AddressLocalPart(const std::u16string& address);
