#pragma once
// IMAP dialogues (scripts with what the client should report), replayed
// against the fake stream and against the scripted server on a socket.

#include "net/ImapClient.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Greeting, CAPABILITY, LOGIN "ann" "secret" and the CAPABILITY after it
// (UIDPLUS offered); the next tag is C4.
extern const char* const kImapLogin;
// The same without UIDPLUS.
extern const char* const kImapLoginNoUidplus;

using TImapAction = std::function<std::string(TImapClient&)>;

struct TImapDialogue {
    const char* name;
    std::string script;
    TImapAction action;
    std::string expected;
    std::size_t uidBatch = 500;
};

inline void PrintTo(const TImapDialogue& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<TImapDialogue>& ImapDialogues();

// Script lines of an untagged FETCH reply whose last item is a literal:
// "S: * seq FETCH (<items> NAME {n}", the lines of the literal, "S: )".
std::string LiteralFetch(int seq, const std::string& items, const std::string& name,
                         const std::vector<std::string>& lines);
// "[uid header size=...]" for each message of a HeadersAndSizes call, the
// header's line ends shown as "|".
std::string ImapResults(TImapClient& c, const std::vector<std::uint32_t>& uids);
