#pragma once
// What the new-account wizard proposes and builds, apart from its widgets: the
// server settings for an address from the mail-server directory, the user
// name, the port check, and the account records it stores. The directory file
// is read afresh for every lookup, so a directory replaced while the program
// runs is used at once. Main thread only.

#include "core/Account.h"

#include <cstdint>
#include <string>

// The fields of the wizard's server page as text, as the user sees them.
struct TServerFields {
    std::u16string POPServer;
    std::u16string POPPort;
    std::u16string SMTPServer;
    std::u16string SMTPPort;
    bool SMTPAuth = false;
};

// What the wizard asked for on its mail pages.
struct TWizardMailInput {
    std::u16string AcntName;
    std::u16string FullName;
    std::u16string Addr;
    std::u16string Protocol; // the selector's text
    TServerFields Servers;
    std::u16string User;
    std::u16string Pass;
};

// The account to store and the numbers of the big information messages to
// show after it is stored (0 for none).
struct TWizardMailAccount {
    TAcnt Acnt;
    int32_t Info1 = 0;
    int32_t Info2 = 0;
};

class TNewAccountProposals {
public:
    // directoryFile: the mail-server directory to read.
    explicit TNewAccountProposals(std::u16string directoryFile);

    // Protocol p (0 POP3, 1 IMAP) chosen for the address: the incoming port
    // and server proposed for it. An unknown address gets the protocol's
    // port of TLS from the first byte (995, 993) and keeps the server; a
    // known one gets the directory's port (standard when missing) and server
    // (the current one when missing).
    void ApplyProtocol(int p, const std::u16string& addr, TServerFields& fields) const;

    // Every field of the server page proposed afresh for the address, as the
    // wizard shows them after its address page (protocol POP3).
    TServerFields ProposeServers(const std::u16string& addr) const;

    // The user name proposed for the address: its local part where the
    // directory says the provider wants that ("CutDN"), else the address.
    std::u16string ProposeUser(const std::u16string& addr) const;

    // The record the wizard stores for a mail account, with the directory's
    // SSL, TLS and follow-up messages for the address; for an address the
    // directory does not know, SSL and TLS are on where the ports are still
    // those proposed (995 or 993, 465).
    TWizardMailAccount MakeMailAccount(const TWizardMailInput& input) const;

    const std::u16string& DirectoryFile() const { return directoryFile_; }

private:
    std::u16string directoryFile_;
};

// The record the wizard stores for a feed.
TAcnt MakeWizardFeed(const std::u16string& name, const std::u16string& url);

// A port as the wizard accepts it: 1 to 5 decimal digits, value 0 to 65535.
bool IsPortText(const std::u16string& text);
// The value of text that passed IsPortText.
int32_t PortValue(const std::u16string& text);
