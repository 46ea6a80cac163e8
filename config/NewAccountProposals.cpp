#include "config/NewAccountProposals.h"

#include "config/MailServerDirectory.h"

#include <utility>

namespace {

const char16_t* StandardIncomingPort(int p) {
    return p == 1 ? u"143" : u"110";
}

// A domain the directory does not know gets TLS from the first byte: POP3S,
// IMAPS and SMTP submission over TLS. Nothing tells a clear server from one
// that a man in the middle has stripped of STLS, so clear ports are proposed
// only where the directory says the provider uses them.
const char16_t* SecureIncomingPort(int p) {
    return p == 1 ? u"993" : u"995";
}
constexpr const char16_t* kSecureOutgoingPort = u"465";

} // namespace

TNewAccountProposals::TNewAccountProposals(std::u16string directoryFile)
    : directoryFile_(std::move(directoryFile)) {}

void TNewAccountProposals::ApplyProtocol(int p, const std::u16string& addr,
                                         TServerFields& fields) const {
    TMailServerDirectory directory(directoryFile_);
    int32_t n = directory.Lookup(addr);
    if (n < 0) {
        fields.POPPort = SecureIncomingPort(p);
        return;
    }
    const bool imap = p == 1;
    fields.POPPort =
        directory.ReadString(n, imap ? u"IMAPPort" : u"POPPort", StandardIncomingPort(p));
    fields.POPServer =
        directory.ReadString(n, imap ? u"IMAPServer" : u"POPServer", fields.POPServer);
}

TServerFields TNewAccountProposals::ProposeServers(const std::u16string& addr) const {
    TServerFields fields;
    int32_t n = TMailServerDirectory(directoryFile_).Lookup(addr);
    fields.SMTPPort = n >= 0 ? u"25" : kSecureOutgoingPort;
    ApplyProtocol(0, addr, fields);
    if (n >= 0) {
        TMailServerDirectory directory(directoryFile_);
        fields.POPServer = directory.ReadString(n, u"POPServer", fields.POPServer);
        fields.POPPort = directory.ReadString(n, u"POPPort", fields.POPPort);
        fields.SMTPServer = directory.ReadString(n, u"SMTPServer", fields.SMTPServer);
        fields.SMTPPort = directory.ReadString(n, u"SMTPPort", fields.SMTPPort);
        fields.SMTPAuth = directory.ReadBool(n, u"SMTPAuth", fields.SMTPAuth);
    }
    const std::u16string guess = u"mail." + AddressDomain(addr);
    if (fields.POPServer.empty())
        fields.POPServer = guess;
    if (fields.SMTPServer.empty())
        fields.SMTPServer = guess;
    if (fields.POPPort.empty())
        fields.POPPort = StandardIncomingPort(0);
    return fields;
}

std::u16string TNewAccountProposals::ProposeUser(const std::u16string& addr) const {
    TMailServerDirectory directory(directoryFile_);
    int32_t n = directory.Lookup(addr);
    if (n >= 0 && directory.ReadBool(n, u"CutDN", false))
        return AddressLocalPart(addr);
    return addr;
}

TWizardMailAccount TNewAccountProposals::MakeMailAccount(const TWizardMailInput& input) const {
    TMailServerDirectory directory(directoryFile_);
    int32_t n = directory.Lookup(input.Addr);
    TWizardMailAccount result;
    TAcnt& a = result.Acnt;
    a.AcntType = 0;
    a.AcntName = input.AcntName;
    a.FullName = input.FullName;
    a.Addr = input.Addr;
    a.Protocol = input.Protocol;
    a.POPServer = input.Servers.POPServer;
    a.POPPort = PortValue(input.Servers.POPPort);
    // An unknown domain: TLS from the first byte on the ports proposed for
    // it; a port the user typed instead goes without.
    a.SSL = n >= 0 ? directory.ReadBool(n, u"SSL", false)
                   : a.POPPort == PortValue(SecureIncomingPort(a.Protocol == u"IMAP" ? 1 : 0));
    a.POPUser = input.User;
    a.POPPass = input.Pass;
    a.OnlyNew = true;
    a.SMTPServer = input.Servers.SMTPServer;
    a.SMTPPort = PortValue(input.Servers.SMTPPort);
    a.TLS = n >= 0 ? directory.ReadBool(n, u"TLS", false)
                   : a.SMTPPort == PortValue(kSecureOutgoingPort);
    a.SMTPAuth = input.Servers.SMTPAuth;
    if (a.SMTPAuth) {
        a.SMTPUser = input.User;
        a.SMTPPass = input.Pass;
    }
    a.Quote = true;
    if (n >= 0) {
        result.Info1 = directory.ReadInteger(n, u"Info1", 0);
        result.Info2 = directory.ReadInteger(n, u"Info2", 0);
    }
    return result;
}

TAcnt MakeWizardFeed(const std::u16string& name, const std::u16string& url) {
    TAcnt a;
    a.AcntType = 1;
    a.AcntName = name;
    a.URL = url;
    a.OnlyNew = true;
    return a;
}

bool IsPortText(const std::u16string& text) {
    if (text.empty() || text.size() > 5)
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return PortValue(text) <= 65535;
}

int32_t PortValue(const std::u16string& text) {
    int32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9' || value > 99999)
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}
