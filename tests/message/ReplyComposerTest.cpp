// The quick reply's message text: its header and body, the signature, the
// thread fields, and no line SMTP would refuse.
#include "message/ReplyComposer.h"
#include "core/CodePage.h"
#include "core/TextUtils.h"
#include "message/AnsweredSender.h"
#include "message/TextLines.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
    return v;
}

TReplyDraft Draft() {
    TReplyDraft d;
    d.Account.FullName = u"Ivan Petrov";
    d.Account.Addr = u"ivan@mail.example";
    d.AnsweredSubject = u"Plans for Friday";
    d.AnsweredFrom = SenderMailboxes(u"Anna Berg <anna@example.org>");
    d.Text = u"Fine by me.";
    d.Date = Utc(2008, 1, 15, 10, 30, 0);
    return d;
}

// The message's lines after the Message-ID line.
std::vector<std::string> LinesAfterId(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

std::vector<std::string> BodyOf(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    while (i < lines.size() && !lines[i].empty())
        ++i;
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    lines.end());
}

} // namespace

TEST(ReplyComposer, WritesTheWholeReply) {
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    TReplyDraft d = Draft();
    d.Account.Org = u"Home";
    d.Account.ReplyTo = u"replies@mail.example";
    d.Account.AutoCC = u"boss@mail.example, Ж <zh@mail.example>";
    d.Account.AutoBCC = u"archive@mail.example";
    d.Thread = {"<c@x.example>", {"<a@x.example>", "<c@x.example>"}};
    d.Text = u"Fine by me.\nSee you";
    d.Signature = std::vector<std::u16string>{u"--", u"Ivan"};

    const std::string text = ComposeReply(d);
    EXPECT_TRUE(std::regex_search(text, std::regex("^Message-ID: <[A-Za-z0-9$.]{30}"
                                                   "@mail\\.example>\r\n")))
        << text;
    EXPECT_EQ(text.substr(text.size() - 6), "\r\n\r\n\r\n");
    const std::vector<std::string> expected = {
        "Date: Tue, 15 Jan 2008 10:30:00 -0000",
        "From: Ivan Petrov <ivan@mail.example>",
        "Reply-To: replies@mail.example",
        "To: Anna Berg <anna@example.org>",
        "Cc: boss@mail.example,",
        "    =?UTF-8?B?0JY=?= <zh@mail.example>",
        "Bcc: archive@mail.example",
        "Organization: Home",
        "Subject: Re: Plans for Friday",
        "In-Reply-To: <c@x.example>",
        "References: <a@x.example>",
        " <c@x.example>",
        "Content-Type: text/plain;",
        "              charset=\"UTF-8\"",
        "MIME-Version: 1.0",
        "User-Agent: Ostrel v2.0",
        "",
        "Fine by me.",
        "See you",
        "",
        "--",
        "Ivan",
        "",
        "",
    };
    EXPECT_EQ(LinesAfterId(text), expected);
}

TEST(ReplyComposer, BodyIsTheTypedTextAndTheSignature) {
    using Lines = std::vector<std::u16string>;
    const struct {
        const char* name;
        std::u16string text;
        std::optional<Lines> signature;
        Lines body;
    } cases[] = {
        {"no signature file: exactly the typed text",
         u"a\r\n\r\nb  ",
         std::nullopt,
         {u"a", u"", u"b  "}},
        {"a final line break adds no line", u"a\n", std::nullopt, {u"a"}},
        {"lone CR, LF and CR LF each end a line",
         u"a\rb\nc\r\nd",
         std::nullopt,
         {u"a", u"b", u"c", u"d"}},
        {"one empty line before the signature",
         u"a",
         Lines{u"-- ", u"S"},
         {u"a", u"", u"-- ", u"S"}},
        {"a reply ending in a line break: two empty lines",
         u"a\n",
         Lines{u"S"},
         {u"a", u"", u"", u"S"}},
        {"a signature file holding only its mark", u"a", Lines{}, {u"a", u""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyBodyLines(c.text, c.signature), c.body) << c.name;
}

// Text the code page can't hold still arrives: the body is UTF-8 and every
// header text beyond ASCII an encoded word, whatever the code page.
TEST(ReplyComposer, TextBeyondTheCodePageIsNotLost) {
    const struct {
        const char* codePage;
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {"windows-1252", u"Привет", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"KOI8-R", u"5 €", "5 \xE2\x82\xAC"},
        {"windows-1251", u"ok 😀", "ok \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        ScopedCodePage cp(c.codePage);
        TReplyDraft d = Draft();
        d.Text = c.text;
        d.Signature = std::vector<std::u16string>{c.text};
        d.Account.FullName = c.text;
        d.AnsweredSubject = c.text;
        const std::string text = ComposeReply(d);
        EXPECT_EQ(BodyOf(text), (std::vector<std::string>{c.utf8, "", c.utf8, "", ""}))
            << c.codePage;
        const std::string name = "=?UTF-8?B?" + Base64Encode(c.utf8) + "?=";
        EXPECT_NE(text.find("\r\nFrom: " + name + " <ivan@mail.example>\r\n"), std::string::npos)
            << text;
        const std::string subject = "=?UTF-8?B?" + Base64Encode("Re: " + c.utf8) + "?=";
        EXPECT_NE(text.find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << text;
        EXPECT_EQ(text.find('?', text.find("\r\n\r\n")), std::string::npos) << c.codePage;
    }
}

TEST(ReplyComposer, NoLineIsLongerThanSmtpTakes) {
    ScopedCodePage cp("windows-1252");
    TReplyDraft d = Draft();
    // A pasted line of 3000 bytes, Cyrillic included, and a subject and a
    // sender name of a few thousand characters from the answered message.
    d.Text = u"short\n" + std::u16string(1000, u'x') + std::u16string(1000, u'Ж') + u"=end ";
    d.AnsweredSubject = std::u16string(1200, u's');
    d.AnsweredFrom = SenderMailboxes(std::u16string(700, u'Ж') + u" <anna@example.org>");
    const std::string text = ComposeReply(d);
    for (const std::string& line : SplitLines(text))
        EXPECT_LE(line.size(), 998u) << line.substr(0, 60);
    EXPECT_NE(text.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    const std::vector<std::string> body = BodyOf(text);
    ASSERT_GT(body.size(), 3u);
    EXPECT_EQ(body[0], "short");
    for (const std::string& line : body)
        EXPECT_LE(line.size(), 76u);
    // The long subject and name went as runs of encoded words.
    EXPECT_NE(text.find("\r\nSubject: =?UTF-8?B?UmU6IHNzc3Nz"), std::string::npos) << text;
    EXPECT_NE(text.find("?=\r\n =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(text.find("?= <anna@example.org>\r\n"), std::string::npos);

    // A line of exactly 998 bytes stays as it is.
    d.Text = std::u16string(998, u'y');
    d.AnsweredSubject = u"s";
    d.AnsweredFrom = SenderMailboxes(u"anna@example.org");
    const std::string plain = ComposeReply(d);
    EXPECT_EQ(plain.find("Content-Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(BodyOf(plain)[0], std::string(998, 'y'));
}

// A reply with 8-bit text in its body went out without saying so; RFC 2045
// wants 8-bit data labelled "8bit". A 7-bit body stays without a label (see
// WritesTheWholeReply for its bytes), a quoted-printable one names only that.
TEST(ReplyComposer, EightBitBodyIsLabelled) {
    ScopedCodePage cp("windows-1252");
    const struct {
        const char* name;
        std::u16string text;
        std::optional<std::vector<std::u16string>> signature;
        const char* label; // nullptr: no Content-Transfer-Encoding line
    } cases[] = {
        {"ASCII text and signature", u"Fine by me.", std::vector<std::u16string>{u"-- "}, nullptr},
        {"Cyrillic text", u"Да", std::nullopt, "8bit"},
        {"a Latin-1 letter", u"Grüße", std::nullopt, "8bit"},
        {"ASCII text, 8-bit signature", u"ok", std::vector<std::u16string>{u"Иван"}, "8bit"},
        {"a line past 998 bytes", std::u16string(999, u'x') + u"Ж", std::nullopt,
         "quoted-printable"},
        {"8-bit header texts, ASCII body", u"ok", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        TReplyDraft d = Draft();
        d.Text = c.text;
        d.Signature = c.signature;
        d.AnsweredSubject = u"Встреча";
        const std::string text = ComposeReply(d);
        const std::string header = text.substr(0, text.find("\r\n\r\n") + 2);
        size_t labels = 0;
        for (size_t at = header.find("Content-Transfer-Encoding:"); at != std::string::npos;
             at = header.find("Content-Transfer-Encoding:", at + 1))
            ++labels;
        EXPECT_EQ(labels, c.label ? 1u : 0u) << c.name;
        if (c.label) {
            EXPECT_NE(header.find("\r\nContent-Transfer-Encoding: " + std::string(c.label) +
                                  "\r\nMIME-Version: 1.0\r\n"),
                      std::string::npos)
                << c.name << "\n"
                << header;
        }
    }
}

// Addresses from the account's settings and from the answered message keep
// every letter whatever the code page: names are UTF-8 encoded words, a
// domain beyond ASCII is its IDNA form (the Message-ID's too), a local part
// beyond ASCII is UTF-8, for a server that offers SMTPUTF8.
TEST(ReplyComposer, AddressesBeyondAsciiNeverMeetTheCodePage) {
    ScopedCodePage cp("windows-1252");
    const auto word = [](const std::u16string& name) {
        return "=?UTF-8?B?" + Base64Encode(WideToUtf8(name)) + "?=";
    };
    TReplyDraft d = Draft();
    d.Account.FullName = u"Иван";
    d.Account.Addr = u"иван@почта.рф";
    d.Account.ReplyTo = u"Ответ <otvet@почта.рф>";
    d.Account.AutoCC = u"Ж <ж@mail.example>";
    d.Account.AutoBCC = u"архив@почта.рф";
    d.AnsweredFrom = SenderMailboxes(u"Анна <anna@пример.рф>");
    const std::string text = ComposeReply(d);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_GT(lines.size(), 7u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex("@xn--80a1acny\\.xn--p1ai>$"))) << lines[0];
    const std::vector<std::string> expected = {
        "From: " + word(u"Иван") + " <" + WideToUtf8(u"иван") + "@xn--80a1acny.xn--p1ai>",
        "Reply-To: " + word(u"Ответ") + " <otvet@xn--80a1acny.xn--p1ai>",
        "To: " + word(u"Анна") + " <anna@xn--e1afmkfd.xn--p1ai>",
        "Cc: " + word(u"Ж") + " <" + WideToUtf8(u"ж") + "@mail.example>",
        "Bcc: " + WideToUtf8(u"архив") + "@xn--80a1acny.xn--p1ai",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 7), expected);

    // A plain ASCII reply is written as it always was.
    d = Draft();
    const std::vector<std::string> plain = SplitLines(ComposeReply(d));
    ASSERT_GT(plain.size(), 3u);
    EXPECT_TRUE(std::regex_search(plain[0], std::regex("@mail\\.example>$"))) << plain[0];
    EXPECT_EQ(plain[2], "From: Ivan Petrov <ivan@mail.example>");
    EXPECT_EQ(plain[3], "To: Anna Berg <anna@example.org>");
}
