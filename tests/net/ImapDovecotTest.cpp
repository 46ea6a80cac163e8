// The IMAP client against the private Dovecot: STARTTLS on the clear port,
// the mailbox list with its non-ASCII folder, identifiers, headers and sizes
// in small pipelined batches, a whole message, and a deletion.

#include "net/ImapClient.h"
#include "net/LineConnection.h"
#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string Message(int n) {
    return "Subject: message " + std::to_string(n) + "\r\nFrom: a@example.org\r\n\r\nbody " +
           std::to_string(n) + "\r\n";
}

TEST(ImapDovecot, ClientExchangeOnARealServer) {
    std::string why;
    bool mustFail = false;
    auto server = TDovecotServer::StartOrExplain({{"client", "pw"}}, why, mustFail);
    if (!server) {
        if (mustFail)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    constexpr int kMessages = 8;
    for (int n = 1; n <= kMessages; ++n)
        server->AddMessage("client", "INBOX", Message(n));
    server->AddMessage("client", "Entw&APw-rfe", Message(99));

    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(10);
    s.replyTimeout = std::chrono::seconds(10);
    s.caFile = server->CaFile();
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server->ImapPort(), false);
    TImapLimits limits;
    limits.uidBatch = 3; // three batches and a bit, two in flight at a time
    TImapClient client(conn, limits);
    client.Open("client", "pw");
    EXPECT_TRUE(client.UpgradedWithStartTls());
    EXPECT_TRUE(client.HasCapability("UIDPLUS"));

    std::vector<std::string> names;
    for (const auto& box : client.List())
        names.push_back(box.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Entw&APw-rfe", "INBOX", "Sent"}));

    EXPECT_EQ(client.Select("Entw&APw-rfe"), 1u);
    EXPECT_EQ(client.Select("INBOX"), static_cast<std::uint32_t>(kMessages));
    const auto uids = client.Uids(kMessages);
    ASSERT_EQ(uids.size(), static_cast<std::size_t>(kMessages));
    std::vector<std::uint32_t> asked(uids.rbegin(), uids.rend());
    std::vector<std::string> got;
    client.HeadersAndSizes(asked, [&](const TImapHeaderResult& r) {
        EXPECT_TRUE(r.headerOk && r.sizeOk) << r.uid;
        EXPECT_EQ(r.size, static_cast<std::int64_t>(Message(static_cast<int>(r.uid)).size()));
        got.push_back(r.header.substr(0, r.header.find("\r\n")));
    });
    std::vector<std::string> expected;
    for (int n = kMessages; n >= 1; --n)
        expected.push_back("Subject: message " + std::to_string(n));
    EXPECT_EQ(got, expected);

    EXPECT_EQ(client.Body(uids[2]), Message(3));
    client.MarkDeleted(uids[0]);
    client.MarkDeleted(uids[1]);
    client.Expunge({uids[0], uids[1]});
    EXPECT_EQ(client.Uids(client.Select("INBOX")).size(), static_cast<std::size_t>(kMessages - 2));
    EXPECT_TRUE(client.Logout());
    conn.Close();
    EXPECT_EQ(server->MessageCount("client", "INBOX"), static_cast<std::size_t>(kMessages - 2));
}

} // namespace
