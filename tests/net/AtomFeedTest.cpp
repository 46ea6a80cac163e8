#include "net/AtomFeed.h"

#include "core/CodePage.h"
#include "net/FeedItems.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/feeds/" + name));
}

std::string Atom(const std::string& entries) {
    return "<feed xmlns='http://www.w3.org/2005/Atom'><title>F</title>" + entries + "</feed>";
}

TEST(AtomFeedTest, EntriesOfEveryContentTypeBecomeItems) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(Fixture("atom-content.xml")));
    const TXmlElement root = doc.Root();
    ASSERT_TRUE(IsAtomFeed(root));
    EXPECT_EQ(AtomFeedTitle(root), u"Atom & Co");
    ASSERT_TRUE(HasAtomEntries(root));
    const std::vector<TRSSItem> items = ReadAtomEntriesLastFirst(root);
    ASSERT_EQ(items.size(), 3u);

    // Last in the document, first here: type text, escaped as HTML.
    EXPECT_EQ(items[0].Title, u"Text entry <1>");
    EXPECT_EQ(items[0].Link, u"http://example.org/1");
    EXPECT_EQ(items[0].Description, u"Plain &lt;text&gt; &amp; more");
    EXPECT_EQ(items[0].PubDate, u"2008-01-15T10:30:00Z");
    // No author of its own: the feed's.
    EXPECT_EQ(items[0].Author, u"Feed Owner");

    // Type html: summary before content, published before updated, the
    // first link when none is the alternate one.
    EXPECT_EQ(items[1].Title, u"HTML entry & co");
    EXPECT_EQ(items[1].Link, u"http://example.org/2.mp3");
    EXPECT_EQ(items[1].Description, u"<p>Second <i>entry</i></p>");
    EXPECT_EQ(items[1].PubDate, u"2008-01-15T11:00:00+01:00");
    EXPECT_EQ(items[1].Author, u"Ann");

    // Type xhtml: the markup inside the div wrapper; the alternate link.
    EXPECT_EQ(items[2].Title, u"XHTML entry");
    EXPECT_EQ(items[2].Link, u"http://example.org/3");
    EXPECT_EQ(items[2].Description, u"<p>Third <em>entry</em> &amp; more</p>");
    EXPECT_EQ(items[2].PubDate, u"2008-01-15T12:00:00Z");
    EXPECT_EQ(items[2].Author, u"Feed Owner");

    for (const TRSSItem& item : items) {
        EXPECT_TRUE(item.Comments.empty());
        EXPECT_EQ(item.Checksum, Utf8ToWide(std::to_string(ItemChecksum(item))));
    }
}

TEST(AtomFeedTest, WhatCountsAsAnEntry) {
    struct Case {
        const char* name;
        std::string document;
        bool hasEntries;
        std::vector<std::u16string> titlesLastFirst;
    };
    const Case cases[] = {
        {"no entries", Atom(""), false, {}},
        {"only an id", Atom("<entry><id>x</id></entry>"), true, {}},
        {"only a date", Atom("<entry><updated>2008</updated></entry>"), true, {u""}},
        {"foreign title only",
         Atom("<entry><t:title xmlns:t='urn:x'>no</t:title></entry>"),
         true,
         {}},
        {"CDATA title", Atom("<entry><title><![CDATA[A & B]]></title></entry>"), true, {u"A & B"}},
        {"entries of other namespaces skipped",
         Atom("<x:entry xmlns:x='urn:x'><title>no</title></x:entry><entry><title>yes</title>"
              "</entry>"),
         true,
         {u"yes"}},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(c.document)) << c.name;
        EXPECT_EQ(HasAtomEntries(doc.Root()), c.hasEntries) << c.name;
        std::vector<std::u16string> titles;
        for (const auto& item : ReadAtomEntriesLastFirst(doc.Root()))
            titles.push_back(item.Title);
        EXPECT_EQ(titles, c.titlesLastFirst) << c.name;
    }
}

TEST(AtomFeedTest, AuthorOfTheEntryItsSourceOrTheFeed) {
    struct Case {
        const char* name;
        std::string feedAuthor;
        std::string entry;
        std::u16string author;
    };
    const Case cases[] = {
        {"own", "<author><name>F</name></author>", "<author><name>E</name></author>", u"E"},
        {"source", "<author><name>F</name></author>",
         "<title>t</title><source><author><name>S</name></author></source>", u"S"},
        {"feed", "<author><name>F</name></author>", "<title>t</title>", u"F"},
        {"none", "", "<title>t</title>", u""},
        {"nameless own author", "<author><name>F</name></author>",
         "<author><email>e@example.org</email></author>", u""},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(Atom(c.feedAuthor + "<entry>" + c.entry + "</entry>")))
            << c.name;
        const std::vector<TRSSItem> items = ReadAtomEntriesLastFirst(doc.Root());
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].Author, c.author) << c.name;
    }
}

TEST(AtomFeedTest, ContentTypes) {
    struct Case {
        const char* name;
        std::string element;
        std::u16string description;
    };
    const Case cases[] = {
        {"no type is text", "<content>a &lt; b</content>", u"a &lt; b"},
        {"text/plain", "<content type='text/plain'>x\"y</content>", u"x&quot;y"},
        {"text/html", "<content type='text/html'>&lt;b&gt;x&lt;/b&gt;</content>", u"<b>x</b>"},
        {"html in CDATA", "<content type='html'><![CDATA[<p>x</p>]]></content>", u"<p>x</p>"},
        {"xhtml without div",
         "<content type='xhtml'><p xmlns='http://www.w3.org/1999/xhtml'>x</p>"
         "</content>",
         u"<p xmlns=\"http://www.w3.org/1999/xhtml\">x</p>"},
        {"media elsewhere", "<content type='image/png' src='http://example.org/p.png'/>", u""},
        {"base64 media", "<content type='image/png'>iVBORw0KGgo=</content>", u""},
        {"empty summary gives way to content",
         "<summary></summary><content type='html'>&lt;i&gt;c&lt;/i&gt;</content>", u"<i>c</i>"},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(Atom("<entry>" + c.element + "</entry>"))) << c.name;
        const std::vector<TRSSItem> items = ReadAtomEntriesLastFirst(doc.Root());
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].Description, c.description) << c.name;
    }
}

} // namespace
