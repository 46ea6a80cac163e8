// The IMAP dialogues again, this time over a real socket to the scripted
// server on 127.0.0.1, with TLS for the STARTTLS cases.

#include "ImapDialogues.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/ScriptedServer.h"
#include "support/TestCerts.h"

#include <gtest/gtest.h>

namespace {

TConnectionSettings ShortLimits() {
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(2);
    s.replyTimeout = std::chrono::seconds(1);
    s.caFile = TestCerts().caFile;
    return s;
}

class ImapOverSocket : public ::testing::TestWithParam<TImapDialogue> {};

TEST_P(ImapOverSocket, RepliesAndClientLines) {
    const TImapDialogue& d = GetParam();
    TScriptedServer server(d.script, {TestCerts().serverCert, TestCerts().serverKey, false});
    std::string got;
    {
        TLineConnection conn(ShortLimits());
        conn.Connect("127.0.0.1", server.Port(), false);
        TImapLimits limits;
        limits.uidBatch = d.uidBatch;
        TImapClient client(conn, limits);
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

INSTANTIATE_TEST_SUITE_P(Cases, ImapOverSocket, ::testing::ValuesIn(ImapDialogues()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImapOverSocket, StartTlsWithAnUntrustedCertificateSendsNoPassword) {
    const std::string script = R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 STARTTLS
S: C1 OK done
C: C2 STARTTLS
S: C2 OK begin TLS
tls
)";
    TScriptedServer server(script, {TestCerts().serverCert, TestCerts().serverKey, false});
    TConnectionSettings s = ShortLimits();
    s.caFile.clear();
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server.Port(), false);
    TImapClient client(conn);
    try {
        client.Open("ann", "secret");
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::CertificateRefused) << e.what();
    }
    conn.Close();
    for (const auto& line : server.Received())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

} // namespace
