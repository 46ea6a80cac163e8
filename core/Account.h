#pragma once
// One configured account, mail or RSS feed, with its fields named after its
// keys in settings.ini. The member initialisers are the defaults a missing
// key reads as.

#include <cstdint>
#include <string>
#include <vector>

struct TAcnt {
    uint8_t AcntType = 0; // 0 mail account, 1 RSS feed
    std::u16string AcntName;
    std::u16string FullName;
    std::u16string Addr;
    std::u16string Org;
    std::u16string ReplyTo;
    std::u16string AutoCC;
    std::u16string AutoBCC;
    std::u16string Protocol = u"POP3"; // "POP3" or "IMAP"
    std::u16string POPServer;          // the incoming server, whichever Protocol says
    std::u16string POPUser;
    std::u16string POPPass; // clear text, in memory only; empty when not stored
    std::u16string SMTPServer;
    std::u16string SMTPUser;
    std::u16string SMTPPass; // clear text, in memory only; empty when not stored
    bool SMTPAuth = false;
    bool Quote = true;
    bool SSL = false;    // incoming connection
    bool TLS = false;    // outgoing connection
    bool OnlyNew = true; // remember seen messages and report only new ones
    // The incoming server has switched a clear connection of this account to
    // TLS (STLS, STARTTLS): from then on the password never goes out in clear.
    bool TLSSeen = false;
    // The same for the outgoing server (STARTTLS), which is a server of its
    // own: its password never goes out in clear once it has seen TLS.
    bool SMTPTLSSeen = false;
    // IMAP: a connection kept open in IDLE announces new mail at once, on
    // top of the timer's checks.
    bool Push = true;
    int32_t POPPort = 110;
    int32_t SMTPPort = 25;
    int32_t AcntNo = 0; // the account's number N: section "Acnt" + N, side files
    std::u16string URL; // RSS feeds only

    bool operator==(const TAcnt&) const = default;
};

using TAcnts = std::vector<TAcnt>;
