/*
 * Tests TMyMessage's constructor, Clear, and LoadHeaders, which turns header lines into the
 * address lists, subject, organization, media type and date. The Loaded helper first builds a
 * message with the writer's defaults and then loads it, so each test also shows what loading
 * removes. The rules tested are folded lines, field names in any case without trimming, and a
 * value that starts after the first colon. The date comes from the last Date or Received field. A
 * second load starts from a cleared message.
 */
#include "core/CodePage.h"
#include "core/DateTime.h"
#include "message/MyMessage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kUserAgent = "Ostrel v2.0";

// With ms 0, the tests that set TZ to UTC read this as a UTC moment.
TDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, v));
    return v;
}

// True within one hour (1/24) of Now(), for cases where the loader falls back to the current time.
bool NearNow(TDateTime d) {
    return std::fabs(d - Now()) < 1.0 / 24;
}

// The constructor sets html, UTF-8 and the user agent before LoadHeaders runs, so tests can check
// which defaults a load clears.
TMyMessage Loaded(const std::vector<std::string>& lines) {
    TMyMessage m(true, kUserAgent);
    m.LoadHeaders(lines);
    return m;
}

} // namespace

TEST(TMyMessage, ConstructorSetsTheWriterDefaults) {
    for (bool asHtml : {true, false}) {
        TMyMessage m(asHtml, kUserAgent);
        EXPECT_EQ(m.ContentType, asHtml ? "text/html" : "text/plain");
        EXPECT_EQ(m.CharSet, "UTF-8");
        EXPECT_EQ(m.UserAgent, kUserAgent);
        EXPECT_EQ(m.TransferEncoding, "");
        EXPECT_EQ(m.Date, 0);
        EXPECT_FALSE(m.Loaded);
        // The boundary is 18 dashes followed by 30 characters from the same alphabet RandomToken
        // uses.
        ASSERT_EQ(m.Boundary.size(), 48u);
        EXPECT_EQ(m.Boundary.substr(0, 18), std::string(18, '-'));
        EXPECT_EQ(m.Boundary.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$.", 18),
                  std::string::npos);
    }
}

TEST(TMyMessage, ClearEmptiesEverything) {
    TMyMessage m(true, kUserAgent);
    m.From.Add(u"A", u"a@x.example");
    m.To.Add(u"B", u"");
    m.Cc.Add(u"C", u"");
    m.Bcc.Add(u"D", u"");
    m.ReplyTo.Add(u"E", u"");
    m.Subject = u"s";
    m.Organization = u"o";
    m.Body = {u"line"};
    m.Date = 1000;
    m.TransferEncoding = "8bit";
    m.MessageID = "id";
    m.Loaded = true;
    // Clear also empties the constructor's defaults: CharSet, ContentType, UserAgent and Boundary.
    m.Clear();
    EXPECT_EQ(m.From.Count() + m.To.Count() + m.Cc.Count() + m.Bcc.Count() + m.ReplyTo.Count(), 0);
    EXPECT_TRUE(m.Subject.empty() && m.Organization.empty() && m.Body.empty());
    EXPECT_TRUE(m.CharSet.empty() && m.ContentType.empty() && m.UserAgent.empty());
    EXPECT_TRUE(m.Boundary.empty() && m.MessageID.empty() && m.TransferEncoding.empty());
    EXPECT_EQ(m.Date, 0);
    EXPECT_FALSE(m.Loaded);
}

TEST(TMyMessage, LoadHeadersReadsFieldsByTheirRules) {
    // A table of line sets, each with the subject and sender it must give. A continuation line is
    // joined with its leading whitespace kept, as in "a b\tc  d". "Subject:" with nothing after
    // the colon leaves an earlier value alone, while "Subject: " with one space empties it. A line
    // of spaces does not end the header.
    ScopedCodePage cp("windows-1252");
    ScopedEnv tz("TZ", "UTC");
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::u16string subject;
        std::u16string from;
    } cases[] = {
        {"last field without an empty line",
         {"From: a@x.example", "Subject: Last"},
         u"Last",
         u"a@x.example"},
        {"folded with a space", {"Subject: Hello", " world"}, u"Hello world", u""},
        {"folded with a tab keeps the tab", {"Subject: Hello", "\tworld"}, u"Hello\tworld", u""},
        {"folded over several lines", {"Subject: a", " b", "\tc", "  d"}, u"a b\tc  d", u""},
        {"colon as the last character", {"Subject: Kept", "Subject:"}, u"Kept", u""},
        {"one space gives an empty subject", {"Subject: Gone", "Subject: "}, u"", u""},
        {"names are not trimmed", {"Subject : x", " Subject: y"}, u"", u""},
        {"names in any case", {"SUBJECT: Up", "fRoM: b@x.example"}, u"Up", u"b@x.example"},
        {"line without a colon", {"Subject no colon", "Subject: ok"}, u"ok", u""},
        {"colon first", {": Subject: x"}, u"", u""},
        {"second From replaces the first",
         {"From: a@x.example", "From: B <b@x.example>"},
         u"",
         u"B <b@x.example>"},
        {"body ignored", {"Subject: Head", "", "Subject: Body", "From: c@x.example"}, u"Head", u""},
        {"a line of spaces is not empty",
         {"Subject: Head", "   ", "From: c@x.example"},
         u"Head",
         u"c@x.example"},
        {"value after the first colon", {"Subject: Re: x: y"}, u"Re: x: y", u""},
        {"encoded subject", {"Subject: =?utf-8?B?0J/RgNC40LLQtdGC?="}, u"Привет", u""},
        {"folded encoded words join",
         {"Subject: =?utf-8?B?0J/RgNC40LLQtdGC?=", " =?utf-8?B?0LzQuNGA?="},
         u"Приветмир",
         u""},
        {"8-bit subject read in the code page", {"Subject: caf\xe9"}, u"café", u""},
        {"first line folded onto nothing", {" Subject: x", "Subject: y"}, u"y", u""},
        // A reply to such a sender goes to the very address.
        {"raw UTF-8 address field (RFC 6532)",
         {"From: \xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 <\xD0\xB0@\xD0\xB1.example>"},
         u"",
         u"Анна <а@б.example>"},
        {"8-bit address field that is no UTF-8 read in the code page",
         {"From: Ren\xe9 <r@x.example>"},
         u"",
         u"René <r@x.example>"},
    };
    for (const auto& c : cases) {
        TMyMessage m = Loaded(c.lines);
        EXPECT_TRUE(m.Loaded) << c.name;
        EXPECT_EQ(U8(m.Subject), U8(c.subject)) << c.name;
        EXPECT_EQ(U8(m.From.DisplayText()), U8(c.from)) << c.name;
    }
}

TEST(TMyMessage, LoadHeadersFillsEveryList) {
    ScopedCodePage cp("windows-1252");
    // Only the five address fields, Subject, Organization, Date, Received and Content-Type are
    // read, so X-Other leaves no trace.
    TMyMessage m = Loaded({
        "From: A <a@x.example>",
        "To: b@x.example, C <c@x.example>",
        "Cc: d@x.example",
        "Bcc: e@x.example",
        "Reply-To: F <f@x.example>",
        "Organization: =?utf-8?B?0JzQsNCz0LDQt9C40L0=?= Ltd",
        "X-Other: ignored",
    });
    EXPECT_EQ(U8(m.From.DisplayText()), "A <a@x.example>");
    EXPECT_EQ(U8(m.To.DisplayText()), "b@x.example, C <c@x.example>");
    EXPECT_EQ(U8(m.Cc.DisplayText()), "d@x.example");
    EXPECT_EQ(U8(m.Bcc.DisplayText()), "e@x.example");
    EXPECT_EQ(U8(m.ReplyTo.DisplayText()), "F <f@x.example>");
    EXPECT_EQ(U8(m.Organization), "Магазин Ltd");
    // Writer defaults do not survive a load.
    EXPECT_EQ(m.CharSet, "");
    EXPECT_EQ(m.UserAgent, "");
    EXPECT_EQ(m.ContentType, "");
}

// The media type is the text before the first ';', with only spaces and tabs trimmed. Its case is
// kept, and a lone "\r" survives as the value.
TEST(TMyMessage, LoadHeadersReadsTheMediaType) {
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"Content-Type: text/plain; charset=utf-8", "text/plain"},
        {"Content-Type: \t Multipart/Mixed \t;\tboundary=x", "Multipart/Mixed"},
        {"Content-Type: text/html", "text/html"},
        {"Content-Type: ;charset=x", ""},
        {"Content-Type:", ""},
        {"Content-Type: \r", "\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loaded({c.line}).ContentType, c.expected) << c.line;
}

TEST(TMyMessage, LoadHeadersTakesTheDateOfTheLastDateOrReceivedField) {
    ScopedEnv tz("TZ", "UTC");
    // The Date line's 10:30 at +0300 is 07:30 UTC.
    const TDateTime jan15 = Utc(2008, 1, 15, 7, 30, 0);
    const TDateTime feb1 = Utc(2010, 2, 1, 12, 0, 0);
    const std::string date = "Date: Tue, 15 Jan 2008 10:30:00 +0300";
    const std::string received = "Received: from x by y; Mon, 1 Feb 2010 12:00:00 +0000";
    // The last Date or Received field decides the date. An unparsable Received after a Date gives
    // 0, while an unparsable Date keeps an earlier date, or gives now when it stands alone.
    // Without either field the date stays 0. For a Received field, the text after its last ';' is
    // read.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::optional<TDateTime> expected; // nullopt: about now
    } cases[] = {
        {"date", {date}, jan15},
        {"received after date", {date, received}, feb1},
        {"date after received", {received, date}, jan15},
        {"unparsable received after date gives 0", {date, "Received: by y; garbage"}, 0.0},
        {"received without a semicolon is ignored", {date, "Received: by y"}, jan15},
        {"semicolon as the last character is ignored", {date, "Received: by y;"}, jan15},
        {"words before the date are skipped",
         {date, "Received: a; b; Mon, 1 Feb 2010 12:00:00 +0000"},
         feb1},
        {"unparsable date keeps an earlier one", {received, "Date: soon"}, feb1},
        {"unparsable date alone is now", {"Date: soon"}, std::nullopt},
        {"empty-ish date alone is now", {"Date:  "}, std::nullopt},
        {"no date at all", {"Subject: x"}, 0.0},
        {"received folded", {"Received: from x", "\tby y; Mon, 1 Feb 2010 12:00:00 +0000"}, feb1},
    };
    for (const auto& c : cases) {
        const TMyMessage m = Loaded(c.lines);
        if (c.expected)
            EXPECT_NEAR(m.Date, *c.expected, 1e-6) << c.name;
        else
            EXPECT_TRUE(NearNow(m.Date)) << c.name;
    }
}

TEST(TMyMessage, EmptyLinesLeaveTheMessageNotLoaded) {
    TMyMessage m(true, kUserAgent);
    // An empty list leaves the message unloaded, but still clears the constructor's ContentType.
    // One empty line is enough to count as loaded.
    m.LoadHeaders({});
    EXPECT_FALSE(m.Loaded);
    EXPECT_EQ(m.ContentType, "");
    m.LoadHeaders({""});
    EXPECT_TRUE(m.Loaded);
}

TEST(TMyMessage, LoadHeadersClearsTheLastMessage) {
    TMyMessage m(true, kUserAgent);
    m.LoadHeaders({"From: a@x.example", "Subject: one", "Content-Type: text/plain"});
    // The second load starts from a cleared message, so the first load's sender, subject and type
    // are gone.
    m.LoadHeaders({"To: b@x.example"});
    EXPECT_EQ(m.From.Count(), 0);
    EXPECT_EQ(m.Subject, u"");
    EXPECT_EQ(m.ContentType, "");
    EXPECT_EQ(m.To.Count(), 1);
}

TEST(TMyMessage, LongHeadersTakeOnePass) {
    ScopedCodePage cp("windows-1252");
    // A field folded over many lines, and a long list of addresses.
    std::vector<std::string> lines = {"Subject: start"};
    // 20000 continuation lines of " x" each add 2 characters to "start", which gives a subject of
    // 5 + 40000.
    for (int i = 0; i < 20000; ++i)
        lines.push_back(" x");
    std::string to = "To: ";
    for (int i = 0; i < 20000; ++i)
        to += "u" + std::to_string(i) + "@x.example, ";
    lines.push_back(to);
    const TMyMessage m = Loaded(lines);
    EXPECT_EQ(m.Subject.size(), 5u + 2u * 20000u);
    // The trailing ", " after the last address adds no entry.
    EXPECT_EQ(m.To.Count(), 20000);
}
