// The POP3 dialogues again, this time over a real socket to the scripted
// server on 127.0.0.1, with TLS for the STLS cases.

#include "Pop3Dialogues.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/ScriptedServer.h"
#include "support/TestCerts.h"

#include <gtest/gtest.h>

namespace {

// Short limits make a dialogue in which the client and the script disagree end in a timeout error
// instead of hanging. The CA file lets STLS verify the scripted server's certificate.
TConnectionSettings ShortLimits() {
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(2);
    s.replyTimeout = std::chrono::seconds(1);
    s.caFile = TestCerts().caFile;
    return s;
}

class Pop3OverSocket : public ::testing::TestWithParam<TDialogue> {};

// For each shared dialogue, the action's result, or "ENetError:<kind>" if it throws, must equal
// the expected text. The server must also have received exactly the script's client lines, with no
// mismatch.
TEST_P(Pop3OverSocket, RepliesAndClientLines) {
    const TDialogue& d = GetParam();
    TScriptedServer server(d.script, {TestCerts().serverCert, TestCerts().serverKey, false});
    std::string got;
    {
        TLineConnection conn(ShortLimits());
        conn.Connect("127.0.0.1", server.Port(), false);
        TPop3Client client(conn);
        try {
            got = d.action(client);
        } catch (const ENetError& e) {
            got = std::string("ENetError:") + NetErrorKindName(e.Kind());
        }
    }
    EXPECT_EQ(got, d.expected);
    EXPECT_EQ(server.Received(), ExpectedClientLines(d.script));
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3OverSocket, ::testing::ValuesIn(Pop3Dialogues()),
                         [](const auto& p) { return std::string(p.param.name); });

// The last server option is true here, unlike the false of the dialogues, so the server starts TLS
// on accept. The client must do the handshake in Connect, read the greeting over TLS, and report
// no STLS upgrade.
TEST(Pop3OverSocket, ImplicitTlsReadsTheGreetingAfterTheHandshake) {
    const std::string script = std::string(kGreetLogin) + R"(
C: UIDL
S: +OK
S: 1 a
S: .
C: QUIT
S: +OK bye
)";
    TScriptedServer server(script, {TestCerts().serverCert, TestCerts().serverKey, true});
    TLineConnection conn(ShortLimits());
    conn.Connect("localhost", server.Port(), true);
    EXPECT_TRUE(conn.TlsActive());
    TPop3Client client(conn);
    client.Open("ann", "secret");
    EXPECT_FALSE(client.UpgradedWithStls());
    EXPECT_EQ(Uids(client.UniqueIds()), "1:a");
    EXPECT_TRUE(client.Quit());
    conn.Close();
    EXPECT_TRUE(server.Mismatches().empty());
}

} // namespace
