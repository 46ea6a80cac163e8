/*
 * Tests how Atom feeds become TRSSItem values. IsAtomFeed and AtomFeedTitle read the root element.
 * HasAtomEntries says whether any entry is present, and ReadAtomEntriesLastFirst turns entries
 * into items in reverse document order. Documents come either from fixture files or from Atom,
 * which wraps entry markup in a feed of the Atom namespace. The cases pin which element supplies
 * each field: title, link with its xml:base resolution, description by content type, date, author
 * with its fallbacks, and the comments link and checksum.
 */
#include "net/AtomFeed.h"

#include "core/CodePage.h"
#include "net/FeedItems.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/feeds/" + name));
}

// Every inline case gets this wrapper with the fixed title "F". Entries must be in the default
// Atom namespace to be read, as the namespace cases below show.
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

    // None of the three fixture entries has a comments link. Each Checksum field holds the decimal
    // text of ItemChecksum over that item, so it follows the texts read above.
    for (const TRSSItem& item : items) {
        EXPECT_TRUE(item.Comments.empty());
        EXPECT_EQ(item.Checksum, Utf8ToWide(std::to_string(ItemChecksum(item))));
    }
}

// HasAtomEntries and ReadAtomEntriesLastFirst can disagree: an entry counts as present even when
// it yields no item. An entry with only an id, or only a title in a foreign namespace, gives no
// item. An entry with only an updated date gives an item with an empty title, so a date alone is
// enough. A CDATA title is taken as written, ampersand included. An entry element of another
// namespace is not read, though the Atom entry beside it is.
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

// Authors are tried in order: the entry's own, then the one inside its source element, then the
// feed's. An entry author without a name gives an empty author rather than the feed's, so the mere
// presence of an author element ends the search.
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

// With no type or text/plain, the text stays escaped for HTML, and a quote becomes &quot;. With
// html or text/html, the markup is decoded, whether it was escaped or in CDATA. With xhtml and no
// div wrapper, the child element is written whole, xmlns attribute included. Media content,
// whether inline base64 or given by src, gives an empty description. An empty summary does not
// block the content after it.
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

// Relative links are read against the xml:base in force over the document's
// address (RFC 4287 and xml:base); a link that names its scheme is kept as
// written, and without any base a relative one is too.
TEST(AtomFeedTest, RelativeLinksReadAgainstTheirBase) {
    struct Case {
        const char* name;
        std::string feedAttributes;
        std::string entryAttributes;
        std::string entry;
        std::string documentUrl;
        std::u16string link;
        std::u16string comments;
    };
    const Case cases[] = {
        {"the document's address", "", "", "<link href='posts/1'/>",
         "http://example.org/blog/atom.xml", u"http://example.org/blog/posts/1", u""},
        {"the feed's xml:base", " xml:base='https://cdn.example.net/b/'", "",
         "<link href='p?x=1'/>", "http://example.org/atom.xml", u"https://cdn.example.net/b/p?x=1",
         u""},
        {"a relative xml:base on the entry over the feed's", " xml:base='http://example.org/a/'",
         " xml:base='b/'", "<link href='../c'/>", "", u"http://example.org/a/c", u""},
        {"xml:base on the link itself", "", "", "<link xml:base='http://example.org/x/' href='y'/>",
         "", u"http://example.org/x/y", u""},
        {"absolute address kept as written", " xml:base='http://example.org/'", "",
         "<link href='HTTP://Example.org'/>", "", u"HTTP://Example.org", u""},
        {"no base at all", "", "", "<link href='/relative'/>", "", u"/relative", u""},
        {"comments page preferred over a comments feed", "", "",
         "<link href='http://e.org/p'/>"
         "<link rel='replies' type='application/atom+xml' href='http://e.org/p/feed'/>"
         "<link rel='replies' type='text/html' href='http://e.org/p#comments'/>",
         "", u"http://e.org/p", u"http://e.org/p#comments"},
        {"the only replies link, relative", "", "",
         "<link rel='alternate' href='/p'/><link rel='replies' href='/p/comments'/>",
         "https://e.org/feed", u"https://e.org/p", u"https://e.org/p/comments"},
        {"a replies link alone is the entry's first link too", "", "",
         "<link rel='replies' href='http://e.org/c'/>", "", u"http://e.org/c", u"http://e.org/c"},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        // The second argument of LoadFromBytes is the document's address, the outermost base. An
        // empty address gives no base, so a relative href is left as written.
        ASSERT_TRUE(doc.LoadFromBytes("<feed xmlns='http://www.w3.org/2005/Atom'" +
                                          c.feedAttributes + "><title>F</title><entry" +
                                          c.entryAttributes + ">" + c.entry + "</entry></feed>",
                                      c.documentUrl))
            << c.name;
        const std::vector<TRSSItem> items = ReadAtomEntriesLastFirst(doc.Root());
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].Link, c.link) << c.name;
        EXPECT_EQ(items[0].Comments, c.comments) << c.name;
    }
}

} // namespace
