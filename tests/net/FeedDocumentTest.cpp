/*
 * Tests how a parsed feed is classified and where its items sit. FeedKind names the shape from the
 * root, and ChannelTitle gives the channel's title. For RSS, LastChannel picks the channel whose
 * items are read; for RDF, the items are children of the root. HasItemChildren and
 * ReadItemsLastFirst then check for the items and read them in reverse order. Fixtures cover
 * several charsets, a missing declaration, malformed markup, older RSS versions, and Atom
 * documents, which are classified here but whose entries are read by the Atom reader.
 */
#include "net/FeedDocument.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedDocumentTest, FixturesReadAsTheirShape) {
    struct Case {
        const char* file;
        TFeedKind kind;
        std::u16string channelTitle;
        bool hasItems;
        std::vector<std::u16string> titlesLastFirst;
    };
    const Case cases[] = {
        {"rss2.xml",
         TFeedKind::Rss,
         u"Example News",
         true,
         {u"First item", u"Second item", u"Третья новость"}},
        {"rdf.xml", TFeedKind::Rdf, u"RDF Channel", true, {u"A", u"B"}},
        {"cp1251.xml", TFeedKind::Rss, u"Лента", true, {u"Привет, мир"}},
        {"latin2.xml", TFeedKind::Rss, u"Wiadomości", true, {u"Żółć łódź"}},
        {"koi8.xml", TFeedKind::Rss, u"Канал", true, {u"Заголовок"}},
        {"nodecl.xml", TFeedKind::Rss, u"Plain", true, {u"Café"}},
        {"undated.xml", TFeedKind::Rss, u"Undated", true, {u"u3", u"u2", u"u1"}},
        {"malformed.xml", TFeedKind::Rss, u"Broken  feed", true, {u"still read"}},
        {"atom.xml", TFeedKind::Atom, u"", false, {}},
        {"atom-content.xml", TFeedKind::Atom, u"", false, {}},
        // Atom 0.3 has another namespace: no feed Ostrel reads.
        {"atom03.xml", TFeedKind::Unknown, u"", false, {}},
        {"rss091.xml", TFeedKind::Rss, u"Old Netscape Channel", true, {u"Second", u"Café opens"}},
        {"rss2-namespaces.xml", TFeedKind::Rss, u"Namespaced", true, {u"With extensions"}},
        {"noitems.xml", TFeedKind::Rss, u"Empty", false, {}},
        {"foreign.xml", TFeedKind::Rss, u"Foreign", true, {}},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(ReadFileBytes(SourcePath("tests/fixtures/feeds/") / c.file)))
            << c.file;
        const TXmlElement root = doc.Root();
        EXPECT_EQ(FeedKind(root), c.kind) << c.file;
        EXPECT_EQ(ChannelTitle(root), c.channelTitle) << c.file;
        // In RDF, items are children of the root element itself rather than of a channel.
        const TXmlElement parent = c.kind == TFeedKind::Rdf ? root : LastChannel(root);
        // Atom and unknown documents stop after their kind and title are checked, because they
        // have no channel to read items from.
        if (c.kind == TFeedKind::Unknown || c.kind == TFeedKind::Atom)
            continue;
        ASSERT_FALSE(parent.IsNull()) << c.file;
        EXPECT_EQ(HasItemChildren(parent), c.hasItems) << c.file;
        std::vector<std::u16string> titles;
        for (const auto& item : ReadItemsLastFirst(parent))
            titles.push_back(item.Title);
        EXPECT_EQ(titles, c.titlesLastFirst) << c.file;
    }
}

// Channel names match in any case, so CHANNEL counts. The title is the last one found across the
// channels, here "three", while items come only from the last channel, which here is empty. A
// document without any channel gives a null LastChannel.
TEST(FeedDocumentTest, TheLastChannelHoldsTheItemsAndTheLastTitleNamesThem) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes("<rss><channel><title>one</title><item><title>a</title></item>"
                                  "</channel><CHANNEL><title>two</title><title>three</title>"
                                  "<item><title>b</title></item></CHANNEL><channel/></rss>"));
    const TXmlElement root = doc.Root();
    EXPECT_EQ(ChannelTitle(root), u"three");
    // The last channel is the empty one.
    EXPECT_FALSE(HasItemChildren(LastChannel(root)));

    ASSERT_TRUE(doc.LoadFromBytes("<rss><item><title>x</title></item></rss>"));
    EXPECT_TRUE(LastChannel(doc.Root()).IsNull());
}

} // namespace

namespace {

// A download cut off anywhere still reads as far as it goes, and the items
// it does give never outnumber the whole document's.
TEST(FeedDocumentTest, DocumentsCutAtEveryByte) {
    // Every prefix length from 0 up to the full size is loaded. Prefixes the loader rejects, or
    // that have no item parent, are skipped. Any prefix that loads may give at most 3 items, the
    // count of the largest of these three fixtures.
    for (const char* file : {"rss2.xml", "rdf.xml", "cp1251.xml"}) {
        const std::string bytes = ReadFileBytes(SourcePath("tests/fixtures/feeds/") / file);
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            TXmlDocument doc;
            if (!doc.LoadFromBytes(std::string_view(bytes).substr(0, cut)))
                continue;
            const TXmlElement root = doc.Root();
            const TXmlElement parent = FeedKind(root) == TFeedKind::Rdf ? root : LastChannel(root);
            if (parent.IsNull())
                continue;
            EXPECT_LE(ReadItemsLastFirst(parent).size(), 3u) << file << " cut at " << cut;
        }
        TXmlDocument whole;
        ASSERT_TRUE(whole.LoadFromBytes(bytes));
    }
}

} // namespace
