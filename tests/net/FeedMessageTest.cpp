/*
 * Tests BuildFeedMessage, which turns a TRSSItem, an author and the feed's charset into the bytes
 * of a message file. The headers are From and Subject as base64 encoded words, a Content-Type
 * naming the charset, and an optional Date. The body is HTML holding the description and links
 * captioned from TFeedCaptions. The cases pin when the file keeps the feed charset and when it
 * switches to UTF-8, how captions are written, that header values cannot break lines, and how
 * FeedFileCharset falls back.
 */
#include "net/FeedMessage.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

const TFeedCaptions kCaptions{u"Read online", u"Comments"};

// Converts with the same WideToCharset call the expectations rely on, and fails the test if the
// text does not fit the charset.
std::string Bytes(const std::u16string& text, const char* charset) {
    std::string out;
    EXPECT_TRUE(WideToCharset(text, charset, out));
    return out;
}

// Lines end in CRLF and come in the order From, Subject, Content-Type, Date, a blank line, then
// the body. The body frames the description in <html> with blank lines around it. After it come a
// rule and one captioned link for each non-empty Link and Comments.
TEST(FeedMessageTest, WholeMessageOfAnItemWithEveryText) {
    TRSSItem item;
    item.Title = u"Новость";
    item.Link = u"http://example.org/1";
    item.Description = u"<p>Текст</p>";
    item.Comments = u"http://example.org/1#c";
    item.PubDate = u"Tue, 15 Jan 2008 10:30:00 +0300";
    const std::string got = BuildFeedMessage(item, u"Автор", "UTF-8", kCaptions);
    const std::string want = "From: =?UTF-8?B?" + Base64Encode(WideToUtf8(u"Автор")) +
                             "?=\r\n"
                             "Subject: =?UTF-8?B?" +
                             Base64Encode(WideToUtf8(u"Новость")) +
                             "?=\r\n"
                             "Content-Type: text/html; charset=\"UTF-8\"\r\n"
                             "Date: Tue, 15 Jan 2008 10:30:00 +0300\r\n"
                             "\r\n<html>\r\n\r\n" +
                             WideToUtf8(u"<p>Текст</p>") +
                             "\r\n\r\n"
                             "<br><br><hr>\r\n"
                             "<a href=\"http://example.org/1\">Read online</a><br>\r\n"
                             "<a href=\"http://example.org/1#c\">Comments</a><br>\r\n"
                             "\r\n</html>\r\n\r\n";
    EXPECT_EQ(got, want);
}

// An empty item gets no From, Subject, Date or links, but keeps the html frame. A Comments link
// alone still brings the <br><br><hr> separator, and no "Read online" caption appears without a
// Link.
TEST(FeedMessageTest, MinimalItemHasNoOptionalLines) {
    TRSSItem item;
    EXPECT_EQ(BuildFeedMessage(item, u"", "iso-8859-1", kCaptions),
              "Content-Type: text/html; charset=\"iso-8859-1\"\r\n"
              "\r\n<html>\r\n\r\n\r\n\r\n\r\n</html>\r\n\r\n");
    item.Comments = u"c";
    const std::string withComments = BuildFeedMessage(item, u"", "iso-8859-1", kCaptions);
    EXPECT_NE(withComments.find("\r\n<br><br><hr>\r\n<a href=\"c\">Comments</a><br>\r\n"),
              std::string::npos);
    EXPECT_EQ(withComments.find("Read online"), std::string::npos);
}

// The encoded words carry the charset in upper case, while Content-Type keeps it as given. For
// example, iso-8859-1 appears as =?ISO-8859-1?B? in the headers and as charset="iso-8859-1" in
// Content-Type. The description is written as the charset's own bytes.
TEST(FeedMessageTest, BytesAreThoseOfTheFeedCharset) {
    struct Case {
        const char* charset;
        std::u16string title;
        std::u16string description;
    };
    const Case cases[] = {
        {"windows-1251", u"Привет, мир", u"Текст новости"},
        {"ISO-8859-2", u"Żółć łódź", u"Příliš žluťoučký kůň"},
        {"KOI8-R", u"Заголовок", u"Описание"},
        {"iso-8859-1", u"Café", u"crème brûlée"},
    };
    for (const auto& c : cases) {
        TRSSItem item;
        item.Title = c.title;
        item.Description = c.description;
        const std::string got = BuildFeedMessage(item, c.title, c.charset, kCaptions);
        std::string upper = c.charset;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string word =
            "=?" + upper + "?B?" + Base64Encode(Bytes(c.title, c.charset)) + "?=";
        EXPECT_NE(got.find("From: " + word + "\r\n"), std::string::npos) << c.charset;
        EXPECT_NE(got.find("Subject: " + word + "\r\n"), std::string::npos) << c.charset;
        EXPECT_NE(got.find("charset=\"" + std::string(c.charset) + "\"\r\n"), std::string::npos)
            << c.charset;
        EXPECT_NE(got.find("\r\n" + Bytes(c.description, c.charset) + "\r\n"), std::string::npos)
            << c.charset;
    }
}

// A feed read as Latin-1 (no declaration) or declaring a charset its text
// does not fit: the file used to carry "?" in its header and numeric
// references in its body. It is UTF-8 now, every character kept.
TEST(FeedMessageTest, TextTheCharsetLacksMakesAUtf8FileNotQuestionMarks) {
    struct Case {
        const char* name;
        std::u16string author;
        std::u16string title;
        std::u16string description;
        std::u16string link;
        std::u16string date;
    };
    const Case cases[] = {
        {"title", u"Bob", u"Ж?", u"a ? b", u"l", u"d"},
        {"author", u"Пётр", u"t", u"d", u"", u""},
        {"description", u"", u"Café", u"a Ж ? \U0001F600 b", u"", u""},
        {"link", u"", u"", u"", u"http://example.org/ж", u""},
        {"date", u"", u"", u"", u"", u"Вт, 15 янв 2008"},
    };
    // A single field the charset cannot hold, whether author, title, description, link or date,
    // switches the whole file to UTF-8. Content-Type then says utf-8 and the encoded words say
    // UTF-8.
    for (const auto& c : cases) {
        TRSSItem item;
        item.Title = c.title;
        item.Description = c.description;
        item.Link = c.link;
        item.PubDate = c.date;
        const std::string got = BuildFeedMessage(item, c.author, "iso-8859-1", kCaptions);
        EXPECT_NE(got.find("Content-Type: text/html; charset=\"utf-8\"\r\n"), std::string::npos)
            << c.name;
        if (!c.author.empty()) {
            EXPECT_NE(got.find("From: =?UTF-8?B?" + Base64Encode(WideToUtf8(c.author)) + "?=\r\n"),
                      std::string::npos)
                << c.name;
        }
        if (!c.title.empty()) {
            EXPECT_NE(
                got.find("Subject: =?UTF-8?B?" + Base64Encode(WideToUtf8(c.title)) + "?=\r\n"),
                std::string::npos)
                << c.name;
        }
        if (!c.date.empty()) {
            EXPECT_NE(got.find("Date: " + WideToUtf8(c.date) + "\r\n"), std::string::npos)
                << c.name;
        }
        EXPECT_NE(got.find("\r\n<html>\r\n\r\n" + WideToUtf8(c.description) + "\r\n"),
                  std::string::npos)
            << c.name;
        // No &# reference may appear anywhere, so the description is written as UTF-8 bytes rather
        // than escaped.
        EXPECT_EQ(got.find("&#"), std::string::npos) << c.name;
    }
}

// A literal "?" in text the charset holds does not trigger the switch, so the file stays
// iso-8859-1. With PubDate empty, no Date line is written.
TEST(FeedMessageTest, TextTheCharsetHoldsKeepsTheFeedCharset) {
    TRSSItem item;
    item.Title = u"Crème ? brûlée";
    item.Description = u"<p>Déjà vu?</p>";
    const std::string got = BuildFeedMessage(item, u"Zoë", "iso-8859-1", kCaptions);
    EXPECT_EQ(got, "From: =?ISO-8859-1?B?" + Base64Encode(Bytes(u"Zoë", "iso-8859-1")) +
                       "?=\r\n"
                       "Subject: =?ISO-8859-1?B?" +
                       Base64Encode(Bytes(item.Title, "iso-8859-1")) +
                       "?=\r\n"
                       "Content-Type: text/html; charset=\"iso-8859-1\"\r\n"
                       "\r\n<html>\r\n\r\n" +
                       Bytes(item.Description, "iso-8859-1") + "\r\n\r\n\r\n</html>\r\n\r\n");
}

// Captions come from the language file: they never change the file's
// charset, so a character the charset lacks is a numeric reference, and one
// it holds is its own bytes.
TEST(FeedMessageTest, CaptionsInTheFileCharset) {
    // Captions play no part in choosing the charset. In iso-8859-1, each Cyrillic letter becomes
    // its own decimal reference, six in all. A character outside the 16-bit range becomes a single
    // reference to its code point, 128512, not two surrogate halves. In windows-1251, every
    // caption character, euro sign included, becomes a single byte.
    struct Case {
        const char* charset;
        std::u16string caption;
        std::string want;
    };
    const Case cases[] = {
        {"iso-8859-1", u"Читать", ">&#1063;&#1080;&#1090;&#1072;&#1090;&#1100;</a>"},
        {"iso-8859-1", u"Lire là", ">Lire l\xE0</a>"},
        {"windows-1251", u"Читать €", ">\xD7\xE8\xF2\xE0\xF2\xFC \x88</a>"},
        {"utf-8", u"Читать", ">" + WideToUtf8(u"Читать") + "</a>"},
        {"iso-8859-1", u"a \U0001F600", ">a &#128512;</a>"},
    };
    for (const auto& c : cases) {
        TRSSItem item;
        item.Link = u"l";
        const std::string got = BuildFeedMessage(item, u"", c.charset, {c.caption, u"Comments"});
        EXPECT_NE(got.find(c.want), std::string::npos) << c.charset << " " << got;
        EXPECT_NE(got.find("charset=\"" + std::string(c.charset) + "\""), std::string::npos);
    }
}

// Each CR and each LF in a header value becomes a space. In Date, "\r\n\r\n" turns into four
// spaces; inside the encoded title, "\r\n" turns into two. So neither value can start a new header
// or the body.
TEST(FeedMessageTest, HeaderValuesStayOnOneLine) {
    TRSSItem item;
    item.Title = u"a\r\nBcc: x";
    item.PubDate = u"Tue, 15 Jan 2008\r\n\r\n<script>";
    const std::string got = BuildFeedMessage(item, u"", "utf-8", kCaptions);
    EXPECT_NE(got.find("Date: Tue, 15 Jan 2008    <script>\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("Subject: =?UTF-8?B?" + Base64Encode("a  Bcc: x") + "?="),
              std::string::npos);
}

// UTF-16, UTF-16LE, UCS-4, an unknown name and an empty one all give utf-8 in lower case. Other
// known charsets come back unchanged with their case kept, so UTF-8 stays UTF-8.
TEST(FeedMessageTest, FileCharsetFallsBackToUtf8) {
    struct Case {
        const char* feed;
        const char* file;
    };
    const Case cases[] = {
        {"UTF-8", "UTF-8"},           {"windows-1251", "windows-1251"},
        {"iso-8859-1", "iso-8859-1"}, {"UTF-16", "utf-8"},
        {"utf-16le", "utf-8"},        {"UCS-4", "utf-8"},
        {"x-no-such", "utf-8"},       {"", "utf-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedFileCharset(c.feed), c.file) << c.feed;
}

} // namespace
