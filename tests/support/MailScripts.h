#pragma once
// What many mail tests share: the dialogues of a clear login of user "user"
// with password "secret" (nothing offered beyond it), for scripts to go on
// from, and a loopback port where nothing listens.

#include <cstdint>

inline constexpr const char* kPop3LoginScript = R"(
S: +OK POP3 ready
C: CAPA
S: +OK
S: USER
S: .
C: USER user
S: +OK
C: PASS secret
S: +OK logged in
)";

inline constexpr const char* kImapLoginScript = R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C1 OK done
C: C2 LOGIN "user" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C3 OK done
)";

// A port on 127.0.0.1 where nothing listens (bound, then let go).
std::uint16_t ClosedPort();
