// The private Dovecot also serves IMAP for the IMAP client: a clear port that
// offers STARTTLS and an IMAPS port, both greeting through our line connection.

#include "net/LineConnection.h"
#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// implicitTls false means a clear connection that must be upgraded with STARTTLS; true means TLS
// from the first byte.
struct TImapPort {
    const char* name;
    bool implicitTls;
};

inline void PrintTo(const TImapPort& c, std::ostream* os) {
    *os << c.name;
}

const TImapPort kPorts[] = {{"imap_with_starttls", false}, {"imaps", true}};

class DovecotImapPorts : public ::testing::TestWithParam<TImapPort> {};

// StartOrExplain returns no server when none can be started and fills why. mustFail then decides
// whether that is a test failure or a skip.
TEST_P(DovecotImapPorts, GreetAndUpgrade) {
    std::string why;
    bool mustFail = false;
    auto server = TDovecotServer::StartOrExplain({{"imapuser", "pw"}}, why, mustFail);
    if (!server) {
        if (mustFail)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(10);
    s.replyTimeout = std::chrono::seconds(10);
    s.caFile = server->CaFile();
    TLineConnection conn(s);
    const bool tls = GetParam().implicitTls;
    conn.Connect("localhost", tls ? server->ImapsPort() : server->ImapPort(), tls);
    const std::string greeting = conn.ReadLine();
    EXPECT_TRUE(greeting.starts_with("* OK")) << greeting;
    // On the clear port the greeting must advertise STARTTLS. StartTls is called only after the
    // tagged a1 OK. Both paths must reach TlsActive before the login line is sent.
    if (!tls) {
        EXPECT_NE(greeting.find("STARTTLS"), std::string::npos) << greeting;
        conn.WriteLine("a1 STARTTLS");
        const std::string reply = conn.ReadLine();
        ASSERT_TRUE(reply.starts_with("a1 OK")) << reply;
        conn.StartTls();
    }
    EXPECT_TRUE(conn.TlsActive());
    conn.WriteLine("a2 LOGIN imapuser pw");
    std::string line;
    // Untagged lines may come before the tagged reply. Reading stops at the first line tagged a2,
    // or after 20 lines if none arrives.
    for (int i = 0; i < 20; ++i) {
        line = conn.ReadLine();
        if (line.starts_with("a2 "))
            break;
    }
    EXPECT_TRUE(line.starts_with("a2 OK")) << line;
}

INSTANTIATE_TEST_SUITE_P(Ports, DovecotImapPorts, ::testing::ValuesIn(kPorts),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
