#include "net/JsonFeed.h"

#include "core/CodePage.h"
#include "net/FeedItems.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/feeds/" + name));
}

std::vector<std::u16string> Titles(const TJsonFeed& feed) {
    std::vector<std::u16string> titles;
    for (const auto& item : feed.ItemsLastFirst)
        titles.push_back(item.Title);
    return titles;
}

TEST(JsonFeedTest, Version1) {
    TJsonFeed feed;
    ASSERT_TRUE(ReadJsonFeed(Fixture("jsonfeed1.json"), feed));
    EXPECT_EQ(feed.Title, u"JSON One");
    EXPECT_TRUE(feed.HasItems);
    ASSERT_EQ(feed.ItemsLastFirst.size(), 2u);
    const TRSSItem& first = feed.ItemsLastFirst[0];
    EXPECT_EQ(first.Title, u"");
    EXPECT_EQ(first.Link, u"https://example.org/1");
    EXPECT_EQ(first.Description, u"Plain &lt;text&gt; &amp; more");
    EXPECT_EQ(first.PubDate, u"2008-01-15T10:30:00Z");
    // No author of its own: the feed's.
    EXPECT_EQ(first.Author, u"Feed Author");
    const TRSSItem& second = feed.ItemsLastFirst[1];
    EXPECT_EQ(second.Title, u"Second — «JSON»");
    EXPECT_EQ(second.Link, u"https://example.org/2");
    EXPECT_EQ(second.Description, u"<p>Second <b>item</b></p>");
    EXPECT_EQ(second.PubDate, u"2008-01-15T11:00:00Z");
    EXPECT_EQ(second.Author, u"Ann");
    for (const auto& item : feed.ItemsLastFirst)
        EXPECT_EQ(item.Checksum, Utf8ToWide(std::to_string(ItemChecksum(item))));
}

TEST(JsonFeedTest, Version1_1) {
    TJsonFeed feed;
    ASSERT_TRUE(ReadJsonFeed(Fixture("jsonfeed11.json"), feed));
    EXPECT_EQ(feed.Title, u"JSON One One");
    // The item with only an id and the string are not items; a URL that is
    // no string counts as none.
    EXPECT_EQ(Titles(feed), (std::vector<std::u16string>{u"Only a title", u"Новость"}));
    EXPECT_EQ(feed.ItemsLastFirst[0].Link, u"");
    EXPECT_EQ(feed.ItemsLastFirst[0].Author, u"Owner");
    const TRSSItem& news = feed.ItemsLastFirst[1];
    EXPECT_EQ(news.Description, u"Кратко &amp; ясно");
    EXPECT_EQ(news.Author, u"Пётр");
    EXPECT_EQ(news.PubDate, u"2008-01-15T11:00:00+03:00");
}

TEST(JsonFeedTest, FieldChoices) {
    struct Case {
        const char* name;
        std::string item;
        std::u16string description;
        std::u16string date;
        std::u16string author;
    };
    const Case cases[] = {
        {"html before text", R"({"content_html":"<i>h</i>","content_text":"t","summary":"s"})",
         u"<i>h</i>", u"", u""},
        {"text before summary", R"({"content_text":"t<","summary":"s"})", u"t&lt;", u"", u""},
        {"summary last", R"({"summary":"s&"})", u"s&amp;", u"", u""},
        {"html not a string", R"({"content_html":7,"summary":"s"})", u"s", u"", u""},
        {"published before modified",
         R"({"date_published":"2008-01-01T00:00:00Z","date_modified":"2009-01-01T00:00:00Z"})", u"",
         u"2008-01-01T00:00:00Z", u""},
        {"modified alone", R"({"date_modified":"2009-01-01T00:00:00Z"})", u"",
         u"2009-01-01T00:00:00Z", u""},
        {"authors before author", R"({"authors":[{"name":"A"}],"author":{"name":"B"}})", u"", u"",
         u"A"},
        {"nameless authors give way", R"({"authors":[{"url":"u"}],"author":{"name":"B"}})", u"",
         u"", u"B"},
        {"authors not objects", R"({"authors":["A"],"title":"t"})", u"", u"", u""},
    };
    for (const auto& c : cases) {
        TJsonFeed feed;
        ASSERT_TRUE(ReadJsonFeed(
            R"({"version":"https://jsonfeed.org/version/1.1","items":[)" + c.item + "]}", feed))
            << c.name;
        ASSERT_EQ(feed.ItemsLastFirst.size(), 1u) << c.name;
        EXPECT_EQ(feed.ItemsLastFirst[0].Description, c.description) << c.name;
        EXPECT_EQ(feed.ItemsLastFirst[0].PubDate, c.date) << c.name;
        EXPECT_EQ(feed.ItemsLastFirst[0].Author, c.author) << c.name;
    }
}

TEST(JsonFeedTest, WhatIsNoJsonFeed) {
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        bool hasItems;
    };
    const std::string deep =
        R"({"version":"https://jsonfeed.org/version/1","items":[{"title":"t","x":)" +
        std::string(100000, '[') + std::string(100000, ']') + "}]}";
    const Case cases[] = {
        {"cut off", Fixture("json-broken.json"), false, false},
        {"no version", Fixture("json-notfeed.json"), false, false},
        {"no items", Fixture("json-noitems.json"), true, false},
        {"version 2", R"({"version":"https://jsonfeed.org/version/2","items":[{"title":"x"}]})",
         false, false},
        {"version prefix only", R"({"version":"https://jsonfeed.org/version/10","items":[]})",
         false, false},
        {"an array", R"([{"version":"https://jsonfeed.org/version/1"}])", false, false},
        {"items not an array", R"({"version":"https://jsonfeed.org/version/1","items":{}})", true,
         false},
        {"byte-order mark and space",
         "\xEF\xBB\xBF \n"
         R"({"version":"https://jsonfeed.org/version/1","items":[{"title":"x"}]})",
         true, true},
        {"not UTF-8",
         "{\"version\":\"https://jsonfeed.org/version/1\",\"items\":[{\"title\":\"\xE9\"}]}", true,
         true},
        {"nested far too deep", deep, true, true},
        {"XML", "<rss/>", false, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        TJsonFeed feed;
        EXPECT_EQ(ReadJsonFeed(c.bytes, feed), c.read) << c.name;
        EXPECT_EQ(feed.HasItems, c.hasItems) << c.name;
        if (!c.read) {
            EXPECT_TRUE(feed.ItemsLastFirst.empty()) << c.name;
        }
    }
}

TEST(JsonFeedTest, ANonUtf8ByteReadsAsReplacementCharacter) {
    TJsonFeed feed;
    ASSERT_TRUE(ReadJsonFeed(
        "{\"version\":\"https://jsonfeed.org/version/1\",\"items\":[{\"title\":\"caf\xE9\"}]}",
        feed));
    EXPECT_EQ(Titles(feed), std::vector<std::u16string>{u"caf\uFFFD"});
}

TEST(JsonFeedTest, TooLargeIsNotRead) {
    std::string big =
        R"({"version":"https://jsonfeed.org/version/1","items":[{"title":"x"}],"p":")";
    big += std::string(kMaxJsonFeedBytes, 'a');
    big += "\"}";
    TJsonFeed feed;
    EXPECT_FALSE(ReadJsonFeed(big, feed));
}

TEST(JsonFeedTest, LinkFromUrlElseExternalUrl) {
    struct Case {
        const char* name;
        std::string item;
        std::u16string link;
    };
    const Case cases[] = {
        {"url", R"({"url":"https://e.org/p","external_url":"https://x.org/"})", u"https://e.org/p"},
        {"external_url alone", R"({"external_url":"https://x.org/a"})", u"https://x.org/a"},
        {"url not a string", R"({"url":5,"external_url":"https://x.org/b"})", u"https://x.org/b"},
        {"neither", R"({"title":"t"})", u""},
    };
    for (const auto& c : cases) {
        TJsonFeed feed;
        ASSERT_TRUE(ReadJsonFeed(
            R"({"version":"https://jsonfeed.org/version/1","items":[)" + c.item + "]}", feed))
            << c.name;
        ASSERT_EQ(feed.ItemsLastFirst.size(), 1u) << c.name;
        EXPECT_EQ(feed.ItemsLastFirst[0].Link, c.link) << c.name;
    }
}

} // namespace
