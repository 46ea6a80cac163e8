#include "net/XmlDocument.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/feeds/" + name));
}

std::vector<std::string> ChildNames(const TXmlElement& e) {
    std::vector<std::string> names;
    for (const auto& c : e.Children())
        names.push_back(c.IsNamed() ? c.Name() : "#" + c.Text());
    return names;
}

TEST(XmlDocumentTest, DeclaredEncodingAsWrittenOrLatin1WhenNone) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string encoding;
    };
    const Case cases[] = {
        {"utf-8 upper", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "UTF-8"},
        {"single quotes", "<?xml version='1.0' encoding='windows-1251'?><a/>", "windows-1251"},
        {"spaces around =", "<?xml version=\"1.0\" encoding = \"ISO-8859-2\" ?><a/>", "ISO-8859-2"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><a/>", "iso-8859-1"},
        {"no declaration", "<a/>", "iso-8859-1"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "utf-8"},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(c.bytes)) << c.name;
        EXPECT_EQ(doc.Encoding(), c.encoding) << c.name;
    }
}

TEST(XmlDocumentTest, NamesWithoutPrefixTextsAndCdataChildren) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(Fixture("rdf.xml")));
    const TXmlElement root = doc.Root();
    EXPECT_EQ(root.Name(), "RDF");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"channel", "item", "item"}));

    ASSERT_TRUE(doc.LoadFromBytes("<r><a:b xmlns:a='u'> x &amp; y </a:b><c:d>t</c:d>"
                                  "<e>\n  <![CDATA[<p>1</p>]]>\n</e><m>one<z/>two</m></r>"));
    const auto children = doc.Root().Children();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].Name(), "b");
    EXPECT_EQ(children[0].Text(), "x & y");
    // An undeclared prefix is dropped as well.
    EXPECT_EQ(children[1].Name(), "d");
    EXPECT_EQ(children[2].Text(), "");
    EXPECT_EQ(ChildNames(children[2]), (std::vector<std::string>{"#<p>1</p>"}));
    EXPECT_EQ(children[3].Text(), "onetwo");
    EXPECT_EQ(ChildNames(children[3]), (std::vector<std::string>{"#one", "z", "#two"}));
}

TEST(XmlDocumentTest, TextsAreUtf8WhateverTheDocumentCharset) {
    struct Case {
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {"cp1251.xml", "Лента"},
        {"latin2.xml", "Wiadomości"},
        {"koi8.xml", "Канал"},
        {"nodecl.xml", "Plain"},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(Fixture(c.file))) << c.file;
        const auto channel = doc.Root().Children().at(0);
        EXPECT_EQ(channel.Children().at(0).Text(), c.title) << c.file;
    }
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(Fixture("nodecl.xml")));
    const auto item = doc.Root().Children().at(0).Children().at(1);
    // Not UTF-8 and no declaration: read as Latin-1.
    EXPECT_EQ(item.Children().at(0).Text(), "Café");
}

TEST(XmlDocumentTest, ExternalEntitiesAreNotFetched) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(Fixture("xxe.xml")));
    const auto item = doc.Root().Children().at(0).Children().at(1);
    EXPECT_EQ(item.Children().at(0).Text(), "t");
    EXPECT_EQ(item.Children().at(1).Text(), "cd");
}

TEST(XmlDocumentTest, NestedEntitiesAreNotExpanded) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes(Fixture("entities.xml")));
    // libxml2 stops at the amplifying reference; what was read before stays.
    const auto channel = doc.Root().Children().at(0);
    EXPECT_EQ(channel.Children().at(0).Text(), "Entities");
    const auto title = channel.Children().at(1).Children().at(0);
    EXPECT_EQ(title.Text().find("lol"), std::string::npos);
}

TEST(XmlDocumentTest, MalformedDocumentsAreRecoveredOrRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"unclosed elements", Fixture("malformed.xml"), true},
        {"garbage", Fixture("garbage.xml"), false},
        {"empty", "", false},
        {"only a declaration", "<?xml version=\"1.0\"?>", false},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><a>b</a>", false},
        {"truncated tag", "<rss><chan", true},
    };
    for (const auto& c : cases) {
        TXmlDocument doc;
        EXPECT_EQ(doc.LoadFromBytes(c.bytes), c.loads) << c.name;
        EXPECT_EQ(doc.Root().IsNull(), !c.loads) << c.name;
    }
}

TEST(XmlDocumentTest, ReloadDropsThePreviousDocument) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes("<?xml version='1.0' encoding='utf-8'?><a/>"));
    EXPECT_FALSE(doc.LoadFromBytes("garbage"));
    EXPECT_TRUE(doc.Root().IsNull());
    EXPECT_EQ(doc.Encoding(), "iso-8859-1");
}

} // namespace
