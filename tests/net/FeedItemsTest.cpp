/*
 * Tests the item-level readers. ElementText chooses an element's text. ParseItem fills a TRSSItem
 * from an item's children and reports whether any known child was present. ItemChecksum sums the
 * code units of the six texts, and LowerName gives an element's local name in lower case. Doc
 * parses a small document and hands the first child of its root to each check.
 */
#include "net/FeedItems.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// The first element child of the root, read from a small document.
struct Doc {
    // A failed load is reported with its XML, but the test goes on.
    explicit Doc(const std::string& xml) { EXPECT_TRUE(doc.LoadFromBytes(xml)) << xml; }
    TXmlElement First() const { return doc.Root().Children().at(0); }
    TXmlDocument doc;
};

// The element's own text wins and is trimmed. With no own text, the last CDATA section is used
// ("second", not "first"), so sections are never joined. A child element's text is not used.
// Entities and numeric references are decoded: &#1046; gives U+0416.
TEST(FeedItemsTest, ElementTextOwnTextElseLastUnnamedChild) {
    struct Case {
        const char* xml;
        std::u16string text;
    };
    const Case cases[] = {
        {"<r><e>plain</e></r>", u"plain"},
        {"<r><e>  padded\n</e></r>", u"padded"},
        {"<r><e><![CDATA[<b>html</b>]]></e></r>", u"<b>html</b>"},
        {"<r><e>\n  <![CDATA[first]]> <![CDATA[second]]>\n</e></r>", u"second"},
        {"<r><e>own<![CDATA[cdata]]></e></r>", u"own"},
        {"<r><e><x>inner</x></e></r>", u""},
        {"<r><e/></r>", u""},
        {"<r><e>&lt;p&gt; &amp; &#1046;</e></r>", u"<p> & \u0416"},
    };
    for (const auto& c : cases) {
        Doc d(c.xml);
        EXPECT_EQ(ElementText(d.First()), c.text) << c.xml;
    }
}

// For repeated names the last one wins whatever its case, so Title follows TITLE. Unknown children
// such as guid are ignored. The preset "stale" title is overwritten. The checksum is stored as the
// decimal text of the sum of CodeUnitSum over the six texts.
TEST(FeedItemsTest, ParseItemTakesTheLastChildOfEachNameInAnyCase) {
    Doc d("<r><item>"
          "<TITLE>old</TITLE><Title>new</Title><link>L</link>"
          "<description><![CDATA[<p>D</p>]]></description><Comments>C</Comments>"
          "<author>A</author><PUBDATE>P</PUBDATE><guid>ignored</guid>"
          "</item></r>");
    TRSSItem item;
    item.Title = u"stale";
    ASSERT_TRUE(ParseItem(d.First(), item));
    EXPECT_EQ(item.Title, u"new");
    EXPECT_EQ(item.Link, u"L");
    EXPECT_EQ(item.Description, u"<p>D</p>");
    EXPECT_EQ(item.Comments, u"C");
    EXPECT_EQ(item.Author, u"A");
    EXPECT_EQ(item.PubDate, u"P");
    const int32_t sum = CodeUnitSum(u"new") + CodeUnitSum(u"L") + CodeUnitSum(u"<p>D</p>") +
                        CodeUnitSum(u"C") + CodeUnitSum(u"A") + CodeUnitSum(u"P");
    EXPECT_EQ(item.Checksum, Utf8ToWide(std::to_string(sum)));
}

// ParseItem returns false when no child has a known local name. A prefixed title still counts,
// since only the local name is compared, and an empty title counts too. Read or not, the preset
// Link ends up empty, so the item is cleared before the children are read.
TEST(FeedItemsTest, ItemsWithoutKnownChildrenAreNotRead) {
    struct Case {
        const char* xml;
        bool read;
    };
    const Case cases[] = {
        {"<r><item xmlns:dc='d'><dc:creator>X</dc:creator><guid>1</guid></item></r>", false},
        {"<r><item>text only</item></r>", false},
        {"<r><item/></r>", false},
        // An empty title still counts as a title.
        {"<r><item><title/></item></r>", true},
        {"<r><item><dc:title xmlns:dc='d'>prefixed</dc:title></item></r>", true},
    };
    for (const auto& c : cases) {
        Doc d(c.xml);
        TRSSItem item;
        item.Link = u"stale";
        EXPECT_EQ(ParseItem(d.First(), item), c.read) << c.xml;
        EXPECT_EQ(item.Link, u"") << c.xml;
    }
}

// 80000 code units of 0xFFFF sum to 5242800000, beyond int32. The expected value is the unsigned
// product cast to int32, which wraps modulo 2^32 to 947832704.
TEST(FeedItemsTest, ChecksumWrapsAndFollowsEveryText) {
    TRSSItem item;
    item.Title = std::u16string(40000, u'\xFFFF');
    item.Description = std::u16string(40000, u'\xFFFF');
    const uint32_t wrapped = 80000u * 0xFFFFu;
    EXPECT_EQ(ItemChecksum(item), static_cast<int32_t>(wrapped));

    TRSSItem base;
    base.Title = u"T";
    base.Description = u"D";
    const int32_t baseSum = ItemChecksum(base);
    // Appending one character to any one of the six fields must change the sum, so every field is
    // counted.
    std::u16string TRSSItem::*fields[] = {&TRSSItem::Title,       &TRSSItem::Link,
                                          &TRSSItem::Description, &TRSSItem::Comments,
                                          &TRSSItem::Author,      &TRSSItem::PubDate};
    for (auto field : fields) {
        TRSSItem changed = base;
        changed.*field += u"x";
        EXPECT_NE(ItemChecksum(changed), baseSum);
    }
    // The identity is a sum: texts moved between fields keep it.
    TRSSItem moved;
    moved.Link = u"T";
    moved.Author = u"D";
    EXPECT_EQ(ItemChecksum(moved), baseSum);
}

// The prefix is dropped (rdf:RDF gives rdf) and mixed case is folded.
TEST(FeedItemsTest, LowerNameDropsPrefixAndCase) {
    Doc d("<r><rdf:RDF xmlns:rdf='x'/><Channel/><pubDate/></r>");
    std::vector<std::string> names;
    for (const auto& c : d.doc.Root().Children())
        names.push_back(LowerName(c));
    EXPECT_EQ(names, (std::vector<std::string>{"rdf", "channel", "pubdate"}));
}

} // namespace
