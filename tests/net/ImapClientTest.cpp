// IMAP client dialogues replayed against the fake stream, the server bytes
// whole and cut into reads of 1 and 7 bytes (literals split across reads):
// every case checks what the client reports and that it wrote exactly the
// script's client lines.

#include "net/ImapClient.h"
#include "ImapDialogues.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

namespace {

class ImapDialogue : public ::testing::TestWithParam<TImapDialogue> {};

TEST_P(ImapDialogue, RepliesAndClientLines) {
    const TImapDialogue& d = GetParam();
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        TFakeLineStream stream(ScriptChunks(d.script, split));
        TImapLimits limits;
        limits.uidBatch = d.uidBatch;
        TImapClient client(stream, limits);
        std::string got;
        try {
            got = d.action(client);
        } catch (const ENetError& e) {
            got = std::string("ENetError:") + NetErrorKindName(e.Kind());
        }
        EXPECT_EQ(got, d.expected) << "split " << split;
        EXPECT_EQ(stream.Written(), ExpectedClientLines(d.script)) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImapDialogue, ::testing::ValuesIn(ImapDialogues()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImapClient, BrokenSessionSendsNothingMore) {
    TFakeLineStream stream(ScriptChunks(std::string(kImapLogin) + R"(
C: C4 SELECT "INBOX"
S: C4 garbage
)"));
    TImapClient client(stream);
    client.Open("ann", "secret");
    EXPECT_THROW(client.Select("INBOX"), ENetError);
    EXPECT_FALSE(client.Usable());
    const std::size_t written = stream.Written().size();
    EXPECT_EQ(ImapResults(client, {1, 2}), "[1 no-header no-size][2 no-header no-size]");
    EXPECT_THROW(client.List(), ENetError);
    EXPECT_FALSE(client.Logout());
    EXPECT_EQ(stream.Written().size(), written);
}

struct TUidSetCase {
    std::vector<std::uint32_t> uids;
    std::string set;
};

TEST(ImapClient, UidSetsJoinRuns) {
    const TUidSetCase cases[] = {
        {{7}, "7"},
        {{1, 2, 3}, "1:3"},
        {{9, 3, 1, 2, 7, 8}, "1:3,7:9"},
        {{5, 5, 6}, "5:6"},
        {{4294967294u, 4294967295u}, "4294967294:4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImapUidSet(c.uids), c.set);
}

struct TLiteralCase {
    const char* text;
    bool literal;
};

TEST(ImapClient, WhatGoesAsALiteral) {
    const TLiteralCase cases[] = {
        {"plain", false},      {"with space", false}, {"", false},         {"q\"uote", true},
        {"back\\slash", true}, {"caf\xc3\xa9", true}, {"tab\there", true}, {"del\x7f", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TImapClient::NeedsLiteral(c.text), c.literal) << c.text;
}

} // namespace
