#include "config/MailServerDirectory.h"

#include "core/AppPaths.h"

#include <exception>

TMailServerDirectory::TMailServerDirectory(const std::u16string& fileName) {
    try {
        ini_ = std::make_unique<TMemIniFileW>(fileName);
    } catch (const std::exception&) {
        // Reads never fail: a directory that can't be read proposes nothing,
        // the same as a domain it does not list.
        ini_ = std::make_unique<TMemIniFileW>(std::u16string());
    }
}

TMailServerDirectory::TMailServerDirectory() : TMailServerDirectory(DefaultFileName()) {}

TMailServerDirectory::~TMailServerDirectory() = default;

std::u16string TMailServerDirectory::DefaultFileName() {
    return DataDir + u"/MailServers.dat";
}

std::u16string TMailServerDirectory::ServerSection(int32_t n) {
    std::string digits = std::to_string(n);
    return u"Server" + std::u16string(digits.begin(), digits.end());
}

int32_t TMailServerDirectory::Lookup(const std::u16string& address) {
    int32_t n = ini_->ReadInteger(u"Domains", AddressDomain(address), -1);
    if (n == -1 || !ini_->SectionExists(ServerSection(n)))
        return -1;
    return n;
}

std::u16string TMailServerDirectory::ReadString(int32_t n, const std::u16string& key,
                                                const std::u16string& def) {
    return ini_->ReadString(ServerSection(n), key, def);
}

int32_t TMailServerDirectory::ReadInteger(int32_t n, const std::u16string& key, int32_t def) {
    return ini_->ReadInteger(ServerSection(n), key, def);
}

bool TMailServerDirectory::ReadBool(int32_t n, const std::u16string& key, bool def) {
    return ini_->ReadBool(ServerSection(n), key, def);
}

std::u16string AddressDomain(const std::u16string& address) {
    std::size_t at = address.find(u'@');
    return at == std::u16string::npos ? std::u16string() : address.substr(at + 1);
}

std::u16string AddressLocalPart(const std::u16string& address) {
    return address.substr(0, address.find(u'@'));
}
