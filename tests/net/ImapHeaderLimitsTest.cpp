// What one server can make the IMAP client hold while it reads headers: a
// header is at most 16 MB, as POP3's, and the headers held at once stay under
// the batch cap whatever order the replies come in.

#include "ImapDialogues.h"
#include "net/ImapClient.h"
#include "support/DialogueScript.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A header reply for uid 5 whose literal is `size` bytes of header lines.
std::string HugeHeaderReply(std::size_t size) {
    std::string header = "Subject: big\r\n";
    const std::string pad = "X-Pad: " + std::string(990, 'a') + "\r\n";
    while (header.size() + pad.size() + 2 <= size)
        header += pad;
    header += std::string(size - header.size() - 2, 'b') + "\r\n";
    return "* 1 FETCH (UID 5 RFC822.SIZE 100 RFC822.HEADER {" + std::to_string(size) + "}\r\n" +
           header + ")\r\nC4 OK done\r\n";
}

} // namespace

TEST(ImapHeaderLimits, HeaderOverSixteenMegabytesEndsTheSessionUnread) {
    struct Case {
        std::size_t size;
        bool kept;
    } cases[] = {{16u * 1024 * 1024, true}, {16u * 1024 * 1024 + 1, false}};
    for (const auto& c : cases) {
        std::vector<TFakeChunk> chunks = ScriptChunks(kImapLogin);
        chunks.push_back({HugeHeaderReply(c.size), false});
        TFakeLineStream stream(std::move(chunks));
        TImapClient client(stream);
        client.Open("ann", "secret");
        std::vector<TImapHeaderResult> results;
        client.HeadersAndSizes({5}, [&](const TImapHeaderResult& r) { results.push_back(r); });
        ASSERT_EQ(results.size(), 1u) << c.size;
        EXPECT_EQ(results[0].headerOk, c.kept) << c.size;
        EXPECT_EQ(results[0].header.size(), c.kept ? c.size : 0) << c.size;
        EXPECT_EQ(client.Usable(), c.kept) << c.size;
        EXPECT_EQ(stream.Written().back(), "C4 UID FETCH 5 (RFC822.HEADER RFC822.SIZE)");
    }
}

TEST(ImapHeaderLimits, HeadersAheadOfTheirTurnPastTheCapAreAskedForAgain) {
    // Four headers of 60 bytes answered last first, under a cap of 130
    // bytes: 4 and 3 are kept, 2 is not, 1 is next in turn and goes on at
    // once; 2 is asked for again on its own, then 2, 3 and 4 go on.
    const std::vector<std::string> header = {"Subject: " + std::string(47, 'x')};
    std::string script = std::string(kImapLogin) + R"(
C: C4 UID FETCH 1:4 (RFC822.HEADER RFC822.SIZE)
)";
    for (int uid = 4; uid >= 1; --uid)
        script +=
            LiteralFetch(uid, "UID " + std::to_string(uid) + " RFC822.SIZE 9" + std::to_string(uid),
                         "RFC822.HEADER", {header[0], ""});
    script += R"(S: C4 OK done
C: C5 UID FETCH 2 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(2, "UID 2 RFC822.SIZE 92", "RFC822.HEADER", {header[0], ""}) +
              "S: C5 OK done\n";
    for (std::size_t split : {std::size_t(0), std::size_t(7)}) {
        TFakeLineStream stream(ScriptChunks(script, split));
        TImapLimits limits;
        limits.maxHeldBytes = 130;
        TImapClient client(stream, limits);
        client.Open("ann", "secret");
        std::string order;
        std::size_t ok = 0;
        client.HeadersAndSizes({1, 2, 3, 4}, [&](const TImapHeaderResult& r) {
            order += std::to_string(r.uid);
            ok += r.headerOk && r.sizeOk && r.size == 90 + r.uid;
        });
        EXPECT_EQ(order, "1234") << split;
        EXPECT_EQ(ok, 4u) << split;
        EXPECT_EQ(stream.Written(), ExpectedClientLines(script)) << split;
        EXPECT_TRUE(client.Usable()) << split;
    }
}

TEST(ImapHeaderLimits, ResultsInTurnAreHandedOnBeforeTheBatchEnds) {
    // The second header never comes and the server stalls: the first was
    // handed on already, so a stalled batch costs only what it did not send.
    std::string script = std::string(kImapLogin) + R"(
C: C4 UID FETCH 1:2 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(1, "UID 1 RFC822.SIZE 91", "RFC822.HEADER", {"Subject: one", ""}) +
                         "stall\n";
    TFakeLineStream stream(ScriptChunks(script));
    TImapClient client(stream);
    client.Open("ann", "secret");
    std::vector<std::string> seen;
    client.HeadersAndSizes({1, 2}, [&](const TImapHeaderResult& r) {
        seen.push_back(std::to_string(r.uid) + (r.headerOk ? " ok" : " failed") +
                       (client.Usable() ? " while reading" : " after the failure"));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 ok while reading", "2 failed after the failure"}));
}
