/*
 * Tests SaveToStrings, which writes a message's header and body as lines in a fixed order.
 * Message-ID and Date come first, then the address lists, Organization and Subject. The type,
 * transfer encoding, MIME-Version and User-Agent follow, then an empty line and the body. Text
 * beyond ASCII is written as UTF-8 B encoded words, and names holding phrase-ending characters are
 * quoted. The tests also read the written lines back through LoadHeaders, and check RandomToken's
 * output.
 */
#include "core/CodePage.h"
#include "core/DateTime.h"
#include "message/MyMessage.h"
#include "message/RandomToken.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kUserAgent = "Ostrel v2.0";

TDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
    return v;
}

std::vector<std::string> Saved(TMyMessage& m) {
    // The seeded line is absent from every result, which shows that SaveToStrings replaces the
    // vector's content.
    std::vector<std::string> lines = {"stale"};
    m.SaveToStrings(lines);
    return lines;
}

// The lines after Message-ID and Date, up to the empty line.
std::vector<std::string> FieldLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // Starts at index 2 to skip Message-ID and Date, and stops at the first empty line, or at the
    // end when there is none.
    for (size_t i = 2; i < lines.size() && !lines[i].empty(); ++i)
        out.push_back(lines[i]);
    return out;
}

} // namespace

TEST(TMyMessage, SaveToStringsWritesTheQuickReplyLayout) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    // Passing false gives text/plain.
    TMyMessage m(false, kUserAgent);
    m.From.Add(u"Ivan Petrov", u"ivan@mail.example");
    m.Organization = u"Home";
    m.ReplyTo.AddList(u"replies@mail.example");
    m.To.AddList(u"Магазин <news@shop.example>");
    m.Cc.AddList(u"boss@mail.example");
    m.Bcc.AddList(u"archive@mail.example");
    m.Subject = u"Re: Offer";
    m.Date = Utc(2008, 1, 15, 10, 30, 0);
    m.Body = {u"Thanks,", u"Иван"};

    const std::vector<std::string> lines = Saved(m);
    // Message-ID, then 13 field lines, the empty line, two body lines and two trailing empty
    // lines: 19 in all.
    ASSERT_EQ(lines.size(), 19u);
    // The Message-ID is a 30-character token, '@', and the domain of the From address.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Message-ID: <[A-Za-z0-9$.]{30}"
                                                      "@mail\\.example>")))
        << lines[0];
    // MessageID is stored without its angle brackets.
    EXPECT_EQ(lines[0], "Message-ID: <" + m.MessageID + ">");
    // Under UTC the offset is written as -0000. The charset line is indented 14 spaces, the width
    // of "Content-Type: ".
    const std::vector<std::string> expected = {
        "Date: Tue, 15 Jan 2008 10:30:00 -0000",
        "From: Ivan Petrov <ivan@mail.example>",
        "Reply-To: replies@mail.example",
        "To: =?UTF-8?B?0JzQsNCz0LDQt9C40L0=?= <news@shop.example>",
        "Cc: boss@mail.example",
        "Bcc: archive@mail.example",
        "Organization: Home",
        "Subject: Re: Offer",
        "Content-Type: text/plain;",
        "              charset=\"UTF-8\"",
        // The body is 8-bit UTF-8, and says so (RFC 2045).
        "Content-Transfer-Encoding: 8bit",
        "MIME-Version: 1.0",
        "User-Agent: Ostrel v2.0",
        "",
        "Thanks,",
        "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
        "",
        "",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST(TMyMessage, SaveToStringsIndentsFurtherAddressesUnderTheFirst) {
    ScopedCodePage cp("windows-1252");
    const struct {
        // A pointer to member lets one loop write each of the five lists in turn.
        TMyMsgAddresses TMyMessage::*list;
        std::string label;
    } fields[] = {
        {&TMyMessage::From, "From: "}, {&TMyMessage::ReplyTo, "Reply-To: "},
        {&TMyMessage::To, "To: "},     {&TMyMessage::Cc, "Cc: "},
        {&TMyMessage::Bcc, "Bcc: "},
    };
    for (const auto& f : fields) {
        TMyMessage m(false, kUserAgent);
        (m.*f.list).Add(u"A", u"a@x.example");
        (m.*f.list).Add(u"", u"b@x.example");
        (m.*f.list).Add(u"Ж", u"");
        // Further lines are indented to the label's width, for example 10 spaces under "Reply-To:
        // ".
        const std::string indent(f.label.size(), ' ');
        // Every address line but the last ends with a comma. An address with no name is written
        // bare, and a name beyond ASCII with no address becomes an encoded word alone.
        const std::vector<std::string> expected = {
            f.label + "A <a@x.example>,",      indent + "b@x.example,",
            indent + "=?UTF-8?B?0JY=?=",       "Content-Type: text/plain;",
            "              charset=\"UTF-8\"", "MIME-Version: 1.0",
            "User-Agent: Ostrel v2.0",
        };
        EXPECT_EQ(FieldLines(Saved(m)), expected) << f.label;
    }
}

// A display name holding a comma (or another character that ends a phrase)
// was written bare, and a reader took "Berg, Anna <a@x.example>" for two
// addresses; such a name goes quoted, a name beyond ASCII as an encoded word.
TEST(TMyMessage, SaveToStringsQuotesNamesThatWouldSplitTheList) {
    ScopedCodePage cp("windows-1252");
    const std::u16string longName = std::u16string(990, u'x') + u", y";
    const struct {
        const char* why;
        std::u16string name;
        std::u16string address;
        std::vector<std::string> lines;
    } cases[] = {
        {"comma", u"Berg, Anna", u"a@x.example", {"To: \"Berg, Anna\" <a@x.example>"}},
        {"quotes and a backslash escaped",
         u"Anna \"AB\" Berg\\",
         u"a@x.example",
         {"To: \"Anna \\\"AB\\\" Berg\\\\\" <a@x.example>"}},
        {"angle bracket, colon, semicolon, at sign",
         u"a<b:c;d@e",
         u"a@x.example",
         {"To: \"a<b:c;d@e\" <a@x.example>"}},
        {"name without an address", u"Berg, Anna", u"", {"To: \"Berg, Anna\""}},
        {"a dot alone stays bare", u"J. Smith", u"a@x.example", {"To: J. Smith <a@x.example>"}},
        {"plain name stays bare", u"Anna Berg", u"a@x.example", {"To: Anna Berg <a@x.example>"}},
        {"beyond ASCII: an encoded word",
         u"Берг, Анна",
         u"a@x.example",
         {"To: =?UTF-8?B?0JHQtdGA0LMsINCQ0L3QvdCw?= <a@x.example>"}},
    };
    for (const auto& c : cases) {
        TMyMessage m(false, "");
        m.To.Add(c.name, c.address);
        const std::vector<std::string> fields = FieldLines(Saved(m));
        // Only the first field line, the To line, is compared.
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 1), c.lines) << c.why;
    }
    // Too long to quote on one line: encoded words, which hold any character.
    TMyMessage m(false, "");
    // A name of 990 'x' followed by ", y", 993 characters, is too long to quote on one line.
    m.To.Add(longName, u"a@x.example");
    const std::vector<std::string> fields = FieldLines(Saved(m));
    ASSERT_GT(fields.size(), 2u);
    EXPECT_EQ(fields[0].rfind("To: =?UTF-8?B?", 0), 0u);
    // No written line goes over 998 characters.
    for (const std::string& line : fields)
        EXPECT_LE(line.size(), 998u);
}

TEST(TMyMessage, SaveToStringsLeavesOutWhatIsEmpty) {
    TMyMessage m(true, "");
    m.ContentType = "";
    std::vector<std::string> lines = Saved(m);
    // Message-ID, Date, MIME-Version, the empty line and two trailing empty lines. Content-Type
    // and User-Agent are left out because they are empty.
    ASSERT_EQ(lines.size(), 6u);
    // With no sender, the Message-ID holds only the 30-character token.
    EXPECT_EQ(lines[0].size(), std::string("Message-ID: <>").size() + 30);
    EXPECT_EQ(lines[1].rfind("Date: ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"MIME-Version: 1.0", "", "", ""}));

    TMyMessage n(true, "UA");
    // An empty CharSet drops the charset parameter and its second line.
    n.CharSet = "";
    n.TransferEncoding = "8bit";
    n.From.Add(u"No Address", u"");
    EXPECT_EQ(FieldLines(Saved(n)),
              (std::vector<std::string>{"From: No Address", "Content-Type: text/html",
                                        "Content-Transfer-Encoding: 8bit", "MIME-Version: 1.0",
                                        "User-Agent: UA"}));
    // The sender has no "@": the identifier is the token alone.
    EXPECT_EQ(n.MessageID.size(), 30u);
}

TEST(TMyMessage, SaveToStringsEncodesHeaderTexts) {
    ScopedCodePage cp("windows-1252");
    const std::u16string longAscii(300, u's');
    const struct {
        std::u16string subject;
        std::string line;
    } cases[] = {
        {longAscii, "Subject: " + std::string(300, 's')},
        {u"Ответ: тест", "Subject: =?UTF-8?B?0J7RgtCy0LXRgjog0YLQtdGB0YI=?="},
        {u"x\r\nBcc: y@z.example", "Subject: =?UTF-8?B?eA0KQmNjOiB5QHouZXhhbXBsZQ==?="},
    };
    // Subject and Organization get the same text. Plain ASCII stays as it is, even at 300
    // characters, and a CR LF goes inside an encoded word, so it cannot start a new field.
    for (const auto& c : cases) {
        TMyMessage m(false, kUserAgent);
        m.Subject = c.subject;
        m.Organization = c.subject;
        const std::vector<std::string> fields = FieldLines(Saved(m));
        ASSERT_GE(fields.size(), 2u);
        // Organization is written before Subject, and substr(9) removes "Subject: ".
        EXPECT_EQ(fields[0], "Organization: " + c.line.substr(9));
        EXPECT_EQ(fields[1], c.line);
    }
}

TEST(TMyMessage, LoadedMessagesAreNotWritten) {
    TMyMessage m(false, kUserAgent);
    m.LoadHeaders({"From: a@x.example", "Subject: x"});
    // A loaded message writes nothing, and the seeded line is cleared too.
    EXPECT_TRUE(Saved(m).empty());
}

TEST(TMyMessage, WrittenHeadersReadBack) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    TMyMessage out(false, kUserAgent);
    out.From.Add(u"Иван Петров", u"ivan@mail.example");
    out.To.AddList(u"Zoë <z@x.example>, b@x.example");
    out.Subject = u"Ответ: тест";
    out.Organization = u"Дом";
    out.Date = Utc(2020, 2, 29, 23, 59, 58);
    std::vector<std::string> lines;
    out.SaveToStrings(lines);

    TMyMessage in(true, kUserAgent);
    // Reading the written lines back must return each text and the date.
    in.LoadHeaders(lines);
    EXPECT_EQ(U8(in.From.DisplayText()), "Иван Петров <ivan@mail.example>");
    EXPECT_EQ(U8(in.To.DisplayText()), "Zoë <z@x.example>, b@x.example");
    EXPECT_EQ(U8(in.Subject), "Ответ: тест");
    EXPECT_EQ(U8(in.Organization), "Дом");
    // The type comes back without its charset parameter.
    EXPECT_EQ(in.ContentType, "text/plain");
    EXPECT_NEAR(in.Date, out.Date, 1e-6);
}

TEST(RandomToken, ThirtyCharactersOfItsAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string token = RandomToken();
        ASSERT_EQ(token.size(), 30u);
        EXPECT_EQ(token.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$."),
                  std::string::npos);
        seen.insert(token);
    }
    // 50 different tokens, since a repeated token would leave the set smaller.
    EXPECT_EQ(seen.size(), 50u);
}
