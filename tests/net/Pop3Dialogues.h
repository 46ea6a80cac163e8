#pragma once
// POP3 dialogues (scripts with what the client should report), replayed
// against the fake stream and against the scripted server on a socket.

#include "net/Pop3Client.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

extern const char* const kGreetLogin;
extern const char* const kGreetLoginPipelining;

using TAction = std::function<std::string(TPop3Client&)>;

struct TDialogue {
    const char* name;
    std::string script;
    TAction action;
    std::string expected;
};

inline void PrintTo(const TDialogue& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<TDialogue>& Pop3Dialogues();

// "1:a,2:b"
std::string Uids(const std::vector<TPop3Uid>& uids);
// "[n header size=...]" for each message of a HeadersAndSizes call.
std::string Results(TPop3Client& c, const std::vector<std::int32_t>& numbers, bool withSizes);
