/*
 * Tests CheckRSS against a local FeedHttpServer that serves fixture feeds, checking what one feed
 * account leaves in a fresh temporary folder. That is the headers file with a LastID and one
 * section per item, the Incoming/<n>.msg message files, the UIDs7.dat identity file and the notes
 * sent to the fake task host. The fixture builds a one-account TWorkerContext for each call. It
 * pins proxy, time zone, locale and code page so the results do not depend on the machine.
 * Table-driven tests swap in a new TempDir for each case, so numbering starts again at 1 and no
 * earlier identity hides an item.
 */
#include "online/CheckRSS.h"
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "core/TextUtils.h"
#include "message/IsoDate.h"
#include "message/MessageDate.h"
#include "online/DateText.h"
#include "online/IncomingStore.h"
#include "online/TaskRunner.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Root of the fixture files; the shared server serves them under the /feeds/ path.
std::filesystem::path Feeds() {
    return SourcePath("tests/fixtures/feeds");
}

// Builds the exact bytes expected in a UID file: a FF FE mark, then each line plus CRLF as UTF-16
// little-endian code units. For example, {u"123"} gives FF FE 31 00 32 00 33 00 0D 00 0A 00.
std::string Le(const std::vector<std::u16string>& lines) {
    std::string out = "\xFF\xFE";
    for (const auto& line : lines) {
        for (char16_t c : line + u"\r\n") {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
    }
    return out;
}

// One section of the headers file as text; At fills any absent key with "(missing)" so a missing
// key can be told apart from an empty one.
struct Record {
    std::u16string From, Subj, Date, Size, UID, BodyPreview;
    std::u16string Attach, Acnt, isRSS;
};

class CheckRSSTest : public ::testing::Test {
protected:
    // One account numbered 7, so its identities go to UIDs7.dat. The account uses the current dir_
    // and the shared host_, and gets replySeconds and caFile_ in its connection settings. It is
    // rebuilt on every call, so changes to dir_ or caFile_ take effect at the next check.
    TWorkerContext Context(const std::u16string& url, bool onlyNew = true, int replySeconds = 5) {
        TAcnt a;
        a.AcntType = 1;
        a.AcntName = u"Feed";
        a.URL = url;
        a.OnlyNew = onlyNew;
        a.AcntNo = 7;
        TWorkerContext ctx;
        ctx.Accounts = {a};
        ctx.UserDataDir = dir_->wide();
        ctx.Connection = MakeConnectionSettings(5, replySeconds, caFile_);
        ctx.Host = &host_;
        return ctx;
    }
    // Runs CheckRSS on account index 0 and returns its count; the tests compare it with the number
    // of items newly recorded.
    int32_t Check(const std::string& url, bool onlyNew = true, int replySeconds = 5) {
        TWorkerContext ctx = Context(Utf8ToWide(url), onlyNew, replySeconds);
        return CheckRSS(ctx, 0);
    }
    // "127.0.0.1:<port>/feeds/<file>", without a scheme.
    std::string Bare(const std::string& file) const {
        return "127.0.0.1:" + std::to_string(server_->Port()) + "/feeds/" + file;
    }
    // Reads Main/LastID from the current folder's headers file; the 0 default is what a check that
    // recorded nothing leaves.
    int LastID() {
        TMemIniFileW ini(HeadersFileName(dir_->wide()));
        return ini.ReadInteger(u"Main", u"LastID", 0);
    }
    // Reads the section named by the decimal record number, e.g. n = 3 reads section "3".
    Record At(int n) {
        TMemIniFileW ini(HeadersFileName(dir_->wide()));
        const std::u16string s = Utf8ToWide(std::to_string(n));
        auto f = [&](const char16_t* key) { return ini.ReadString(s, key, u"(missing)"); };
        return {f(u"From"),        f(u"Subj"),   f(u"Date"), f(u"Size"), f(u"UID"),
                f(u"BodyPreview"), f(u"Attach"), f(u"Acnt"), f(u"isRSS")};
    }
    // Raw bytes of a message file, so header encodings and the Size value can be checked byte for
    // byte.
    std::string MessageFile(int n) {
        return ReadFileBytes(*dir_ / "Incoming" / (std::to_string(n) + ".msg"));
    }
    std::filesystem::path UidPath() const { return *dir_ / "UIDs7.dat"; }

    // The no_proxy and NO_PROXY guards set to "*" make every HTTP client go straight to 127.0.0.1.
    // The time zone, locale and code page guards last for the whole fixture.
    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    ScopedEnv tz_{"TZ", "UTC-3"};
    ScopedEnv locale_{"LC_ALL", "C"};
    ScopedCodePage codePage_{"windows-1252"};
    // Created before each test body; tests that loop over cases replace it so every case starts
    // from an empty folder.
    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    std::unique_ptr<FeedHttpServer> server_ = std::make_unique<FeedHttpServer>(Feeds());
    // Empty by default, so HTTPS servers signed by the test CA are not trusted until a test sets
    // it.
    std::string caFile_;
    FakeTaskHost host_;
};

// Loads data/language.ini for the test's scope so Lang returns the captions of the article and
// comments links; it closes on exit.
struct ScopedLanguageFile {
    ScopedLanguageFile() { OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string())); }
    ~ScopedLanguageFile() { CloseLanguageFile(); }
};

// rss2.xml lists its newest item first, but record numbers run oldest first. The last record's
// From comes from the item's author, while the first falls back to the channel title. A non-Latin
// title becomes a UTF-8 B encoded word in the message file.
TEST_F(CheckRSSTest, NewestFirstFeedIsRecordedOldestFirst) {
    ScopedLanguageFile language;
    ASSERT_EQ(Check(Bare("rss2.xml")), 3);
    EXPECT_TRUE(host_.Reports().empty());
    ASSERT_EQ(LastID(), 3);
    const std::u16string titles[] = {u"First item", u"Second item", u"Третья новость"};
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(At(n).Subj, titles[n - 1]) << n;

    const Record newest = At(3);
    EXPECT_EQ(newest.From, u"ed@example.org (Editor)");
    EXPECT_EQ(At(1).From, u"Example News");
    EXPECT_EQ(newest.Date, DateTimeToText(ParseMessageDate("Tue, 15 Jan 2008 10:30:00 +0000")));
    EXPECT_EQ(newest.Attach, u"0");
    EXPECT_EQ(newest.Acnt, u"7");
    EXPECT_EQ(newest.isRSS, u"1");
    EXPECT_EQ(newest.BodyPreview, u"<p>Third &amp; <b>newest</b></p>");
    const std::string message = MessageFile(3);
    // Size holds the message file's byte count in the text form SizeToText gives.
    EXPECT_EQ(newest.Size, SizeToText(static_cast<int32_t>(message.size())));
    EXPECT_NE(message.find("Subject: =?UTF-8?B?" + Base64Encode(WideToUtf8(u"Третья новость")) +
                           "?=\r\n"),
              std::string::npos);
    EXPECT_NE(message.find("Content-Type: text/html; charset=\"UTF-8\"\r\n"), std::string::npos);
    EXPECT_NE(message.find("<a href=\"http://example.org/3\">" +
                           WideToUtf8(Lang(u"RSS", u"OnLineVer")) + "</a><br>\r\n"),
              std::string::npos);
    EXPECT_NE(message.find("<a href=\"http://example.org/3#comments\">" +
                           WideToUtf8(Lang(u"RSS", u"Comments")) + "</a><br>\r\n"),
              std::string::npos);
    // Without a loaded caption the link searches above would only need an empty link text, so this
    // proves they really checked the captions.
    EXPECT_FALSE(Lang(u"RSS", u"OnLineVer").empty());

    // The identities follow in the same order; a second check finds nothing.
    EXPECT_EQ(ReadFileBytes(UidPath()), Le({At(1).UID, At(2).UID, At(3).UID}));
    // The same feed again yields nothing new, no note and an unchanged LastID, because every
    // identity is already in the UID file.
    EXPECT_EQ(Check(Bare("rss2.xml")), 0);
    EXPECT_TRUE(host_.Reports().empty());
    EXPECT_EQ(LastID(), 3);
}

// The same two-item RDF feed must be found whether the address has no scheme, http in any case, or
// redirects and permanent moves in front of it.
TEST_F(CheckRSSTest, AddressForms) {
    struct Case {
        const char* name;
        std::string url;
    };
    const std::string port = std::to_string(server_->Port());
    const Case cases[] = {
        {"no scheme", Bare("rdf.xml")},
        {"http", "http://127.0.0.1:" + port + "/feeds/rdf.xml"},
        {"HTTP in capitals", "HTTP://127.0.0.1:" + port + "/feeds/rdf.xml"},
        {"redirected", "127.0.0.1:" + port + "/redirect/3/rdf.xml"},
        {"moved permanently", "127.0.0.1:" + port + "/moved/301/feeds/rdf.xml"},
        {"permanent redirect", "127.0.0.1:" + port + "/moved/308/feeds/rdf.xml"},
    };
    for (const auto& c : cases) {
        // A fresh folder per case; with the old UID file the second case would count 0.
        dir_ = std::make_unique<TempDir>();
        EXPECT_EQ(Check(c.url), 2) << c.name;
        EXPECT_TRUE(host_.Reports().empty()) << c.name;
        // RSS 1.0: the items beside the channel, the last one first.
        EXPECT_EQ(At(1).Subj, u"A") << c.name;
        EXPECT_EQ(At(2).From, u"RDF Channel") << c.name;
    }
}

// Records hold decoded text, but message files keep the feed's own charset. The Subject is a B
// encoded word of the title's bytes in that charset under an upper-cased name. Content-Type
// repeats the charset as the table spells it.
TEST_F(CheckRSSTest, FeedCharsetsDecodeTextsAndKeepTheFileBytes) {
    struct Case {
        const char* file;
        const char* charset;
        std::u16string title;
        std::u16string from;
    };
    const Case cases[] = {
        {"cp1251.xml", "windows-1251", u"Привет, мир", u"Лента"},
        {"latin2.xml", "ISO-8859-2", u"Żółć łódź", u"Wiadomości"},
        {"koi8.xml", "KOI8-R", u"Заголовок", u"Канал"},
        // No declaration: read and written as Latin-1.
        {"nodecl.xml", "iso-8859-1", u"Café", u"Bob"},
    };
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        ASSERT_EQ(Check(Bare(c.file)), 1) << c.file;
        const Record r = At(1);
        EXPECT_EQ(r.Subj, c.title) << c.file;
        EXPECT_EQ(r.From, c.from) << c.file;
        std::string titleBytes;
        ASSERT_TRUE(WideToCharset(c.title, c.charset, titleBytes));
        // Upper-cased only for the Subject; the Content-Type search below uses the spelling as
        // given.
        std::string upper = c.charset;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string message = MessageFile(1);
        EXPECT_NE(message.find("Subject: =?" + upper + "?B?" + Base64Encode(titleBytes) + "?=\r\n"),
                  std::string::npos)
            << c.file;
        EXPECT_NE(
            message.find("Content-Type: text/html; charset=\"" + std::string(c.charset) + "\"\r\n"),
            std::string::npos)
            << c.file;
    }
}

// A UTF-8 feed without a declaration counts as Latin-1: its record was
// right, but its message file carried "?" for every character Latin-1 lacks
// and numeric references in the body. The file is UTF-8 now.
TEST_F(CheckRSSTest, Utf8FeedWithoutDeclarationKeepsItsTextInTheMessageFile) {
    ASSERT_EQ(Check(Bare("nodecl-utf8.xml")), 1);
    const std::u16string title = u"Новость \U0001F4F0 дня";
    EXPECT_EQ(At(1).Subj, title);
    EXPECT_EQ(At(1).From, u"Без объявления");
    const std::string message = MessageFile(1);
    EXPECT_NE(
        message.find("From: =?UTF-8?B?" + Base64Encode(WideToUtf8(u"Без объявления")) + "?=\r\n"),
        std::string::npos)
        << message;
    EXPECT_NE(message.find("Subject: =?UTF-8?B?" + Base64Encode(WideToUtf8(title)) + "?=\r\n"),
              std::string::npos);
    // Here the charset appears in lower case, unlike the Atom and JSON cases, which are only
    // checked through their encoded words.
    EXPECT_NE(message.find("Content-Type: text/html; charset=\"utf-8\"\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\n" + WideToUtf8(u"<p>Текст — «цитата»</p>") + "\r\n"),
              std::string::npos);
    // No numeric character reference anywhere, so no character was replaced on the way to the
    // file.
    EXPECT_EQ(message.find("&#"), std::string::npos);
    EXPECT_EQ(At(1).Size, SizeToText(static_cast<int32_t>(message.size())));
}

// Every format a feed comes in gives the same records and message files: the
// kind is told by the document (the server calls them all application/xml).
TEST_F(CheckRSSTest, EveryFeedFormatIsRecordedTheSameWay) {
    // An expected item. A preview of "(missing)" means the BodyPreview key is written but empty,
    // and an empty link means no link is checked.
    struct Item {
        std::u16string subj;
        std::u16string from;
        std::string date; // ISO 8601 or Internet date; empty: the check's time
        std::u16string preview;
        std::string link;
    };
    struct Case {
        const char* file;
        const char* fileCharset;
        std::vector<Item> oldestFirst;
    };
    const Case cases[] = {
        {"rss091.xml",
         "ISO-8859-1",
         {{u"Second", u"Old Netscape Channel", "", u"(missing)", "http://example.org/second"},
          {u"Café opens", u"Old Netscape Channel", "", u"The café on the corner opens today.",
           "http://example.org/cafe"}}},
        {"rss2-namespaces.xml",
         "UTF-8",
         {{u"With extensions", u"Namespaced", "Tue, 15 Jan 2008 10:30:00 +0000", u"Short text",
           "http://example.org/ext"}}},
        {"atom-content.xml",
         "UTF-8",
         {{u"Text entry <1>", u"Feed Owner", "2008-01-15T10:30:00Z",
           u"Plain &lt;text&gt; &amp; more", "http://example.org/1"},
          {u"HTML entry & co", u"Ann", "2008-01-15T11:00:00+01:00", u"<p>Second <i>entry</i></p>",
           "http://example.org/2.mp3"},
          {u"XHTML entry", u"Feed Owner", "2008-01-15T12:00:00Z",
           u"<p>Third <em>entry</em> &amp; more</p>", "http://example.org/3"}}},
        {"atom-malformed.xml",
         "ISO-8859-1",
         {{u"cut off", u"Cut", "", u"(missing)", ""},
          {u"still read", u"Cut", "", u"(missing)", "http://example.org/cut"}}},
        {"jsonfeed1.json",
         "UTF-8",
         {{u"", u"Feed Author", "2008-01-15T10:30:00Z", u"Plain &lt;text&gt; &amp; more",
           "https://example.org/1"},
          {u"Second — «JSON»", u"Ann", "2008-01-15T11:00:00Z", u"<p>Second <b>item</b></p>",
           "https://example.org/2"}}},
        {"jsonfeed11.json",
         "UTF-8",
         {{u"Only a title", u"Owner", "", u"(missing)", ""},
          {u"Новость", u"Пётр", "2008-01-15T11:00:00+03:00", u"Кратко &amp; ясно",
           "https://example.org/b"}}},
    };
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        // Every item of each format is new in a fresh folder.
        ASSERT_EQ(Check(Bare(c.file)), static_cast<int32_t>(c.oldestFirst.size())) << c.file;
        EXPECT_TRUE(host_.Reports().empty()) << c.file;
        std::vector<std::u16string> uids;
        for (size_t i = 0; i < c.oldestFirst.size(); ++i) {
            const Item& want = c.oldestFirst[i];
            const int n = static_cast<int>(i) + 1;
            const Record r = At(n);
            const std::string name = std::string(c.file) + " " + std::to_string(n);
            EXPECT_EQ(r.Subj, want.subj) << name;
            EXPECT_EQ(r.From, want.from) << name;
            EXPECT_EQ(r.isRSS, u"1") << name;
            // Maps the table's "(missing)" marker to the empty string the record actually holds.
            EXPECT_EQ(r.BodyPreview, want.preview == u"(missing)" ? u"" : want.preview) << name;
            if (!want.date.empty()) {
                // Tries the Internet date form first. A result of 0 means it could not read the
                // text, so the ISO 8601 reader is tried next.
                TDateTime date = ParseMessageDate(want.date);
                if (date == 0)
                    date = ParseIsoDate(want.date);
                EXPECT_EQ(r.Date, DateTimeToText(date)) << name;
            } else {
                // An undated item must still get a real date, the check's time, never the zero
                // date.
                EXPECT_NE(r.Date, DateTimeToText(0)) << name;
            }
            const std::string message = MessageFile(n);
            EXPECT_EQ(r.Size, SizeToText(static_cast<int32_t>(message.size()))) << name;
            // At least one header is an encoded word in the feed's charset, for example ISO-8859-1
            // for rss091.xml and UTF-8 for the Atom and JSON feeds.
            EXPECT_NE(message.find("=?" + std::string(c.fileCharset) + "?B?"), std::string::npos)
                << name << "\n"
                << message;
            if (!want.link.empty()) {
                EXPECT_NE(message.find("<a href=\"" + want.link + "\">"), std::string::npos)
                    << name;
            }
            if (!want.date.empty()) {
                // The Date header keeps the feed's date text exactly, ISO form included, while the
                // record holds the converted value.
                EXPECT_NE(message.find("Date: " + want.date + "\r\n"), std::string::npos) << name;
            }
            uids.push_back(r.UID);
        }
        // The identities follow; a second check finds nothing new.
        EXPECT_EQ(ReadFileBytes(UidPath()), Le(uids)) << c.file;
        EXPECT_EQ(Check(Bare(c.file)), 0) << c.file;
        EXPECT_TRUE(host_.Reports().empty()) << c.file;
    }
}

// An Atom feed's relative links are read against where the document came
// from (after redirections) or the xml:base in force; a replies link is the
// item's comments link.
TEST_F(CheckRSSTest, AtomRelativeLinksBecomeWholeAddresses) {
    // Loads the captions so the comments link text is present in the message files.
    ScopedLanguageFile language;
    // One redirection leads to /feeds/atom-relative.xml, so relative links resolve against /feeds/
    // on the same server rather than against /redirect/1/.
    const std::string feed =
        "127.0.0.1:" + std::to_string(server_->Port()) + "/redirect/1/atom-relative.xml";
    ASSERT_EQ(Check(feed), 2);
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/feeds/";
    // Recorded from the last entry of the document to the first.
    const std::string first = MessageFile(2);
    EXPECT_NE(first.find("<a href=\"" + base + "posts/1\">"), std::string::npos) << first;
    EXPECT_NE(first.find("<a href=\"" + base + "posts/1#comments\">"), std::string::npos) << first;
    const std::string second = MessageFile(1);
    // The second entry's link is resolved against its own xml:base, which points to another host.
    EXPECT_NE(second.find("<a href=\"https://mirror.example.org/site/2.html\">"), std::string::npos)
        << second;
}

TEST_F(CheckRSSTest, DatesOfItems) {
    // Items without a date or with an unreadable one get the time of the
    // check, without waiting; never the empty date.
    for (const char* file : {"undated.xml", "dates.xml"}) {
        dir_ = std::make_unique<TempDir>();
        const TDateTime before = Now();
        ASSERT_EQ(Check(Bare(file)), 3) << file;
        const TDateTime after = Now();
        for (int n = 1; n <= 3; ++n) {
            const Record r = At(n);
            EXPECT_NE(r.Date, DateTimeToText(0)) << file << " " << n;
            // These items carry a readable date in one form or the other and must keep it exactly.
            if (r.Subj == u"rfc" || r.Subj == u"iso") {
                EXPECT_EQ(r.Date, DateTimeToText(ParseIsoDate("2008-01-15T10:30:00Z"))) << file;
                continue;
            }
            bool withinCheck = false;
            for (TDateTime t = before - 1.0 / 86400; t <= after + 1.0 / 86400; t += 0.5 / 86400)
                withinCheck = withinCheck || r.Date == DateTimeToText(t);
            EXPECT_TRUE(withinCheck) << file << " " << U8(r.Subj) << " " << U8(r.Date);
        }
    }
}

// Every failure returns 0, gives exactly one note, writes no headers file and leaves a UID file
// that already existed byte for byte unchanged. Transport failures (status, redirect limits,
// timeouts, endless bodies, refused connections) give note 3. Documents that are not a usable feed
// give note 4.
TEST_F(CheckRSSTest, FailuresGiveANoteAndRecordNothing) {
    struct Case {
        const char* name;
        std::string url;
        int replySeconds;
        std::string note;
    };
    const std::string base = "127.0.0.1:" + std::to_string(server_->Port());
    const Case cases[] = {
        {"error status", base + "/status/500", 5, "note 3 kind 2"},
        {"missing feed", base + "/feeds/none.xml", 5, "note 3 kind 2"},
        {"redirect loop", base + "/loop", 5, "note 3 kind 2"},
        {"too many redirections", base + "/redirect/16/rss2.xml", 5, "note 3 kind 2"},
        {"silent server", base + "/slow/10", 1, "note 3 kind 2"},
        {"endless body", base + "/endless", 5, "note 3 kind 2"},
        {"nobody listening", "127.0.0.1:1/feed", 5, "note 3 kind 2"},
        {"not XML", Bare("garbage.xml"), 5, "note 4 kind 2"},
        {"HTML page", Bare("html.xml"), 5, "note 4 kind 2"},
        {"Atom 0.3", Bare("atom03.xml"), 5, "note 4 kind 2"},
        {"Atom without entries", Bare("atom-noentries.xml"), 5, "note 4 kind 2"},
        {"JSON Feed cut off", Bare("json-broken.json"), 5, "note 4 kind 2"},
        {"JSON of another kind", Bare("json-notfeed.json"), 5, "note 4 kind 2"},
        {"JSON Feed without items", Bare("json-noitems.json"), 5, "note 4 kind 2"},
        {"rss without channel", Bare("nochannel.xml"), 5, "note 4 kind 2"},
        {"channel without items", Bare("noitems.xml"), 5, "note 4 kind 2"},
        {"items of unknown children", Bare("foreign.xml"), 5, "note 4 kind 2"},
    };
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        // An earlier identity stays: a failed check does not touch the file.
        WriteFileBytes(UidPath(), Le({u"123"}));
        // A host of its own per case, so Reports holds only this case's note.
        FakeTaskHost host;
        TWorkerContext ctx = Context(Utf8ToWide(c.url), true, c.replySeconds);
        ctx.Host = &host;
        EXPECT_EQ(CheckRSS(ctx, 0), 0) << c.name;
        EXPECT_EQ(host.Reports(), std::vector<std::string>{c.note}) << c.name;
        EXPECT_EQ(LastID(), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(UidPath()), Le({u"123"})) << c.name;
    }
}

// A document with errors is still read as far as it goes: the item after the damage is recorded,
// and the channel title keeps its double space.
TEST_F(CheckRSSTest, ARecoveredDocumentIsRead) {
    ASSERT_EQ(Check(Bare("malformed.xml")), 1);
    EXPECT_EQ(At(1).Subj, u"still read");
    EXPECT_EQ(At(1).From, u"Broken  feed");
}

// With OnlyNew off, every item is recorded again as records 4 to 6, and the UID file is neither
// extended nor rewritten.
TEST_F(CheckRSSTest, OnlyNewOffRecordsEverythingAgain) {
    ASSERT_EQ(Check(Bare("rss2.xml")), 3);
    const std::string uids = ReadFileBytes(UidPath());
    ASSERT_EQ(Check(Bare("rss2.xml"), false), 3);
    EXPECT_EQ(LastID(), 6);
    EXPECT_EQ(ReadFileBytes(UidPath()), uids);
    EXPECT_TRUE(host_.Reports().empty());
}

// The identity depends on the description: changing only the first item's description makes one
// new record, numbered 4, with the old title.
TEST_F(CheckRSSTest, AChangedDescriptionIsANewItem) {
    TempDir root;
    const std::string v1 = ReadFileBytes(Feeds() / "rss2.xml");
    WriteFileBytes(root / "feed.xml", v1);
    // A server over a temporary root so the feed file can be rewritten between checks; it is still
    // reached under /feeds/.
    FeedHttpServer server(root.path());
    const std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/feeds/feed.xml";
    ASSERT_EQ(Check(url), 3);

    std::string v2 = v1;
    const std::string from = "<description>First</description>";
    v2.replace(v2.find(from), from.size(), "<description>First, corrected</description>");
    WriteFileBytes(root / "feed.xml", v2);
    ASSERT_EQ(Check(url), 1);
    EXPECT_EQ(At(4).Subj, u"First item");
    EXPECT_EQ(At(4).BodyPreview, u"First, corrected");
}

TEST_F(CheckRSSTest, HttpsWithTheConfiguredCa) {
    TempDir certs;
    MakeTestCertificates(certs.path());
    FeedHttpServer tls(Feeds(), (certs / "server.pem").string(), (certs / "server.key").string());
    const std::string url = tls.Url("/feeds/rss2.xml");
    ASSERT_EQ(url.rfind("https://", 0), 0u);

    // Without the CA the certificate is not trusted.
    EXPECT_EQ(Check(url), 0);
    // An untrusted certificate is reported like any other transport failure.
    EXPECT_EQ(host_.Reports(), std::vector<std::string>{"note 3 kind 2"});

    // Context reads caFile_ on the next Check, so this call trusts the test CA.
    caFile_ = (certs / "ca.pem").string();
    EXPECT_EQ(Check(url), 3);
    // Reports build up on host_, so a size of 1 means the successful check added no note.
    EXPECT_EQ(host_.Reports().size(), 1u);
}

// The check task of the queue reaches feeds through the checks this build
// provides; two feeds, one of them broken, report the news of the other.
TEST_F(CheckRSSTest, CheckTaskOfAllAccounts) {
    // Two feed accounts: the broken Atom 0.3 one, numbered 8, is put first, so its note and
    // failure come before the good account's three items. AcntIndex -1 makes the runner check
    // every account. The expected call list fixes the order: pause, the result of each account,
    // the total, the news note, resume and done.
    TWorkerContext ctx = Context(Utf8ToWide(Bare("rss2.xml")));
    TAcnt broken = ctx.Accounts[0];
    broken.AcntNo = 8;
    broken.URL = Utf8ToWide(Bare("atom03.xml"));
    ctx.Accounts.insert(ctx.Accounts.begin(), broken);
    ctx.Checks = DefaultAccountChecks();
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    task.Manual = true;
    TTaskRunner runner(task, ctx);
    runner.Execute();
    EXPECT_EQ(host_.Calls(),
              (std::vector<std::string>{"pause", "note 4 kind 2", "checked 8 new 0 failed NotAFeed",
                                        "checked 7 new 3", "check ended 3", "new 3 kinds 2",
                                        "resume", "done"}));
    EXPECT_EQ(LastID(), 3);
}

TEST(FeedAddressTest, SchemeIsAddedOnlyWhenMissing) {
    struct Case {
        std::u16string url;
        std::string address;
    };
    const Case cases[] = {
        {u"example.org/feed", "http://example.org/feed"},
        {u"http://example.org/feed", "http://example.org/feed"},
        {u"Http://example.org/feed", "Http://example.org/feed"},
        {u"https://example.org/feed", "https://example.org/feed"},
        {u"HTTPS://example.org/feed", "HTTPS://example.org/feed"},
        {u"httpexample.org", "http://httpexample.org"},
        {u"ftp://example.org/feed", "http://ftp://example.org/feed"},
        {u"", "http://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedAddress(c.url), c.address) << U8(c.url);
}

} // namespace
