// POP3 client dialogues replayed against the fake stream: every case checks
// what the client reports and that it wrote exactly the script's client lines.

#include "net/Pop3Client.h"
#include "Pop3Dialogues.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <sstream>

namespace {

class Pop3Dialogue : public ::testing::TestWithParam<TDialogue> {};

TEST_P(Pop3Dialogue, RepliesAndClientLines) {
    const TDialogue& d = GetParam();
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        TFakeLineStream stream(ScriptChunks(d.script, split));
        TPop3Client client(stream);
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

INSTANTIATE_TEST_SUITE_P(Cases, Pop3Dialogue, ::testing::ValuesIn(Pop3Dialogues()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pop3Client, GarbageStatusLineBreaksTheSession) {
    TFakeLineStream stream(ScriptChunks(std::string(kGreetLogin) + R"(
C: TOP 1 0
S: Subject: no status line
)"));
    TPop3Client client(stream);
    client.Open("ann", "secret");
    try {
        client.Header(1);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::BadReply);
    }
    EXPECT_FALSE(client.Usable());
    const std::size_t written = stream.Written().size();
    std::string results = Results(client, {2, 3}, true);
    EXPECT_EQ(results, "[2 no-header no-size][3 no-header no-size]");
    EXPECT_EQ(stream.Written().size(), written) << "nothing is sent on a broken session";
}

struct TUidCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<TPop3Uid> uids;
};

inline void PrintTo(const TUidCase& c, std::ostream* os) {
    *os << c.name;
}

const TUidCase kUidCases[] = {
    {"plain", {"1 a", "2 b"}, {{1, "a"}, {2, "b"}}},
    {"number_4_gives_xyz", {"4 xyz"}, {{4, "xyz"}}},
    {"no_space_taken_whole_at_its_position", {"1 a", "whole"}, {{1, "a"}, {2, "whole"}}},
    {"text_after_first_space_kept", {"1 a b"}, {{1, "a b"}}},
    {"bad_number_skipped", {"x a", "1 b"}, {{1, "b"}}},
    {"zero_and_negative_skipped", {"0 a", "-1 b", "2 c"}, {{2, "c"}}},
    {"overflowing_number_skipped", {"99999999999 a"}, {}},
    {"empty_uid_skipped", {"1 ", "2 b"}, {{2, "b"}}},
    {"duplicate_number_keeps_first", {"1 a", "1 b"}, {{1, "a"}}},
    {"overlong_uid_skipped", {"1 " + std::string(1001, 'u'), "2 ok"}, {{2, "ok"}}},
    {"uid_at_bound_kept", {"1 " + std::string(1000, 'u')}, {{1, std::string(1000, 'u')}}},
    {"empty_listing", {}, {}},
};

class Pop3UidListing : public ::testing::TestWithParam<TUidCase> {};

TEST_P(Pop3UidListing, ReducedToIdentifiers) {
    EXPECT_EQ(ParseUidListing(GetParam().lines, 1000), GetParam().uids);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3UidListing, ::testing::ValuesIn(kUidCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct TCredentialCase {
    const char* name;
    std::string user;
    std::string password;
};

inline void PrintTo(const TCredentialCase& c, std::ostream* os) {
    *os << c.name;
}

const TCredentialCase kCredentialCases[] = {
    {"lf_in_password", "ann", "sec\nret"},
    {"crlf_in_password", "ann", "x\r\nDELE 1"},
    {"cr_in_user", "an\rn", "secret"},
    {"nul_in_password", "ann", std::string("se\0cret", 7)},
};

class Pop3Credentials : public ::testing::TestWithParam<TCredentialCase> {};

TEST_P(Pop3Credentials, RefusedBeforeAnythingIsSentOrRead) {
    const TCredentialCase& c = GetParam();
    TFakeLineStream stream(ScriptChunks(kGreetLogin));
    TPop3Client client(stream);
    try {
        client.Open(c.user, c.password);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::InvalidArgument);
        EXPECT_EQ(std::string(e.what()).find("ret"), std::string::npos) << "no secret in texts";
    }
    EXPECT_TRUE(stream.Written().empty());
    EXPECT_EQ(stream.Reads(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pop3Credentials, ::testing::ValuesIn(kCredentialCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pop3Client, PasswordIsNotInErrorTexts) {
    TFakeLineStream stream(ScriptChunks(R"(
S: +OK
C: CAPA
S: -ERR
C: USER ann
S: +OK
C: PASS hunter2
S: -ERR [AUTH] Authentication failed.
)"));
    TPop3Client client(stream);
    try {
        client.Open("ann", "hunter2");
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
}

TEST(Pop3Client, StlsIsNotUsedOnAStreamAlreadyInTls) {
    TFakeLineStream stream(ScriptChunks(R"(
S: +OK
C: CAPA
S: +OK
S: STLS
S: .
C: USER ann
S: +OK
C: PASS secret
S: +OK
)"));
    stream.SetTls(true);
    TPop3Client client(stream);
    client.Open("ann", "secret");
    EXPECT_FALSE(client.UpgradedWithStls());
    EXPECT_EQ(stream.Written(), (std::vector<std::string>{"CAPA", "USER ann", "PASS secret"}));
}

TEST(Pop3Client, ClearTextInjectedAfterStlsGoAheadIsRefused) {
    // The server's go-ahead and a forged reply arrive in one read, before TLS.
    TFakeLineStream stream({{"+OK\r\n"}, {"+OK\r\nSTLS\r\n.\r\n"}, {"+OK go\r\n+OK forged\r\n"}});
    TPop3Client client(stream);
    try {
        client.Open("ann", "secret");
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TlsFailed);
    }
    EXPECT_EQ(stream.Written(), (std::vector<std::string>{"CAPA", "STLS"}));
}

// 250 messages, pipelined: batches of 100 commands pairs in one write each,
// the replies cut into pieces of every size from 1 to 13 bytes.
TEST(Pop3Client, PipelinedBatchesSplitAcrossReads) {
    const int count = 250;
    std::string script = kGreetLoginPipelining;
    std::string replies;
    for (int n = 1; n <= count; ++n) {
        if (n % 50 == 7)
            replies += "S: -ERR gone\n";
        else
            replies += "S: +OK\nS: Subject: m" + std::to_string(n) + "\nS: \nS: .\n";
        replies += "S: +OK " + std::to_string(n) + " " + std::to_string(n * 10) + "\n";
    }
    script += replies;
    std::vector<std::int32_t> numbers;
    for (int n = 1; n <= count; ++n)
        numbers.push_back(n);

    for (std::size_t split = 0; split <= 13; ++split) {
        // The greeting part as whole chunks, the replies cut into pieces.
        std::vector<TFakeChunk> chunks = ScriptChunks(kGreetLoginPipelining);
        std::vector<TFakeChunk> tail = ScriptChunks(replies, split);
        chunks.insert(chunks.end(), tail.begin(), tail.end());
        TFakeLineStream stream(chunks);
        TPop3Client client(stream);
        client.Open("ann", "secret");
        int seen = 0;
        int good = 0;
        client.HeadersAndSizes(numbers, true, [&](const TPop3HeaderResult& r) {
            ++seen;
            EXPECT_EQ(r.number, seen);
            const bool refused = r.number % 50 == 7;
            EXPECT_EQ(r.headerOk, !refused) << r.number;
            if (!refused) {
                ++good;
                EXPECT_EQ(r.header, "Subject: m" + std::to_string(r.number) + "\r\n\r\n");
            }
            EXPECT_TRUE(r.sizeOk);
            EXPECT_EQ(r.size, r.number * 10);
        });
        EXPECT_EQ(seen, count);
        EXPECT_EQ(good, count - 5);
        ASSERT_EQ(stream.Writes().size(), 3u + 3u) << "CAPA, USER, PASS and three batches";
        EXPECT_EQ(stream.Writes()[3].size(), 200u);
        EXPECT_EQ(stream.Writes()[4].size(), 200u);
        EXPECT_EQ(stream.Writes()[5].size(), 100u);
        EXPECT_TRUE(client.Usable());
    }
}

TEST(Pop3Client, WithoutPipeliningOneCommandPerWrite) {
    std::string script = kGreetLogin;
    for (int n = 1; n <= 3; ++n)
        script += "C: TOP " + std::to_string(n) + " 0\nS: +OK\nS: .\n";
    TFakeLineStream stream(ScriptChunks(script));
    TPop3Client client(stream);
    client.Open("ann", "secret");
    int ok = 0;
    client.HeadersAndSizes({1, 2, 3}, false, [&](const TPop3HeaderResult& r) { ok += r.headerOk; });
    EXPECT_EQ(ok, 3);
    for (const auto& w : stream.Writes())
        EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(stream.Written(), ExpectedClientLines(script));
}

TEST(Pop3Client, ACallbackFailureLeavesTheSessionUnusable) {
    std::string script = std::string(kGreetLoginPipelining) + "S: +OK\nS: .\nS: +OK\nS: .\n";
    TFakeLineStream stream(ScriptChunks(script));
    TPop3Client client(stream);
    client.Open("ann", "secret");
    EXPECT_THROW(
        client.HeadersAndSizes(
            {1, 2}, false, [](const TPop3HeaderResult&) { throw std::runtime_error("disk full"); }),
        std::runtime_error);
    EXPECT_FALSE(client.Usable());
}

TEST(Pop3Client, OverlongHeaderIsBoundedAndBreaksTheSession) {
    TPop3Limits limits;
    limits.header = {100, 1000};
    std::string script = std::string(kGreetLogin) + "C: TOP 1 0\nS: +OK\n";
    for (int i = 0; i < 20; ++i)
        script += "S: X-Filler: 0123456789\n";
    script += "S: .\n";
    TFakeLineStream stream(ScriptChunks(script));
    TPop3Client client(stream, limits);
    client.Open("ann", "secret");
    try {
        client.Header(1);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TooLong);
    }
    EXPECT_FALSE(client.Usable());
}

TEST(Pop3Client, UidListingFromTheServerThroughTheClient) {
    TFakeLineStream stream(ScriptChunks(std::string(kGreetLogin) + R"(
C: UIDL
S: +OK
S: 1 a
S: x b
S: 0 zero
S: 4 xyz
S: 4 again
S: loose
S: .
)"));
    TPop3Client client(stream);
    client.Open("ann", "secret");
    EXPECT_EQ(Uids(client.UniqueIds()), "1:a,4:xyz,6:loose");
}

} // namespace
