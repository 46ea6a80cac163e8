#include "net/SmtpReply.h"
#include "net/NetError.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

namespace {

TEST(SmtpReplyLine, Table) {
    struct Case {
        const char* line;
        bool ok;
        int code;
        bool last;
        const char* text;
    } cases[] = {
        {"250 OK", true, 250, true, "OK"},
        {"250-PIPELINING", true, 250, false, "PIPELINING"},
        {"354", true, 354, true, ""},
        {"221 ", true, 221, true, ""},
        {"550 5.1.1 no  such user", true, 550, true, "5.1.1 no  such user"},
        {"199 too low", false, 0, true, ""},
        {"600 too high", false, 0, true, ""},
        {"25 short", false, 0, true, ""},
        {"2500 four digits", false, 0, true, ""},
        {"250_OK", false, 0, true, ""},
        {"abc OK", false, 0, true, ""},
        {"", false, 0, true, ""},
        {" 250 OK", false, 0, true, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseSmtpReplyLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.line;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->code, c.code) << c.line;
        EXPECT_EQ(parsed->last, c.last) << c.line;
        EXPECT_EQ(parsed->text, c.text) << c.line;
    }
}

TEST(SmtpReply, MultiLineReplyCutAtEveryPoint) {
    const std::string bytes = "250-mail.example\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        TFakeLineStream stream({{bytes.substr(0, cut)}, {bytes.substr(cut)}});
        const TSmtpReply reply = ReadSmtpReply(stream, 10);
        EXPECT_EQ(reply.code, 250) << cut;
        EXPECT_EQ(reply.lines, (std::vector<std::string>{"mail.example", "AUTH LOGIN", "8BITMIME"}))
            << cut;
        EXPECT_TRUE(reply.Positive());
    }
}

TEST(SmtpReply, FaultsAreNetErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t maxLines;
        TNetErrorKind kind;
    } cases[] = {
        {"garbage", "hello\r\n", 10, TNetErrorKind::BadReply},
        {"codes differ", "250-a\r\n550 b\r\n", 10, TNetErrorKind::BadReply},
        {"too many lines", "250-a\r\n250-b\r\n250 c\r\n", 2, TNetErrorKind::TooLong},
        {"cut off", "250-a\r\n", 10, TNetErrorKind::ClosedByPeer},
    };
    for (const auto& c : cases) {
        TFakeLineStream stream({{c.bytes}});
        try {
            ReadSmtpReply(stream, c.maxLines);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ENetError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name;
        }
    }
}

} // namespace
