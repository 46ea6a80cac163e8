/*
 * Tests FindFeedLinks, which scans a page for rel=alternate feed links and resolves each href
 * against the page address, and ResolveHttpUrl. Fixture pages give whole-page cases. Inline
 * strings probe base elements, unquoted attributes, NUL bytes and non-HTML bytes. Further tests
 * hold the byte cap, the link cap and deep nesting.
 */
#include "net/HtmlFeedLinks.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

const std::string kPage = "http://news.example.org/blog/index.html";

// Keeps only the resolved addresses, so cases that check order and URLs need not spell out titles
// and types.
std::vector<std::string> Urls(const std::vector<TFeedLink>& links) {
    std::vector<std::string> urls;
    for (const TFeedLink& l : links)
        urls.push_back(l.Url);
    return urls;
}

// Returns the raw bytes of a file under tests/fixtures/feeds, located through SourcePath.
std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/feeds/" + name));
}

TEST(HtmlFeedLinksTest, FixturePagesGiveTheirLinks) {
    struct Case {
        const char* file;
        std::vector<TFeedLink> links;
    };
    // Each expected link lists address, title and type. page-several shows that links keep page
    // order, that an absent title stays empty and that application/json counts. A plain text file
    // and a feed document give no links.
    const Case cases[] = {
        {"page-one.html",
         {{"http://news.example.org/blog/rss2.xml", "Example News (RSS)", "application/rss+xml"}}},
        {"page-several.html",
         {{"http://news.example.org/blog/atom.xml", "Записи (Atom)", "application/atom+xml"},
          {"http://news.example.org/blog/rss2.xml", "Записи (RSS)", "application/rss+xml"},
          {"http://news.example.org/blog/jsonfeed11.json", "Записи (JSON Feed)",
           "application/feed+json"},
          {"http://news.example.org/blog/jsonfeed1.json", "", "application/json"}}},
        {"page-relative.html",
         {{"http://news.example.org/feeds/atom.xml", "Up a folder", "application/atom+xml"},
          {"http://news.example.org/feeds/rss2.xml?full=1", "From the root", "application/rss+xml"},
          {"http://feeds.example.org/news.xml", "Other host", "application/rss+xml"}}},
        {"page-none.html", {}},
        {"page-text.txt", {}},
        {"rss2.xml", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Comparing whole vectors needs TFeedLink to provide operator==.
        EXPECT_EQ(FindFeedLinks(Fixture(c.file), kPage), c.links);
    }
}

TEST(HtmlFeedLinksTest, LinksReadAsBrowsersReadThem) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> urls;
    };
    // Shared type attribute with spaces on both sides, spliced between rel and href to keep the
    // cases short.
    const std::string rss = R"( type="application/rss+xml" )";
    // A rel list holding alternate among other words counts, while rel=feed alone does not. The
    // explicit-length string constructors keep the embedded NUL bytes, and a NUL inside an href
    // comes out as %20.
    const Case cases[] = {
        {"base href sets where relative links point",
         R"(<head><base href="https://cdn.example.net/site/"><link rel=alternate)" + rss +
             R"(href="feed.xml"></head>)",
         {"https://cdn.example.net/site/feed.xml"}},
        {"only the first base counts",
         R"(<base href="/a/"><base href="/b/"><link rel=alternate)" + rss + R"(href="f">)",
         {"http://news.example.org/a/f"}},
        {"absolute https address kept",
         R"(<link rel=alternate)" + rss + R"(href="https://x.org/f">)",
         {"https://x.org/f"}},
        {"unquoted attributes and no head",
         "<link rel=alternate type=application/rss+xml href=f>",
         {"http://news.example.org/blog/f"}},
        {"spaces around the address and inside it",
         R"(<link rel=alternate)" + rss + R"(href="  my feed.xml ">)",
         {"http://news.example.org/blog/my%20feed.xml"}},
        {"a link in the body counts too",
         "<html><body><p><link rel=alternate" + rss + "href=/b.xml></p></body></html>",
         {"http://news.example.org/b.xml"}},
        {"file and ftp addresses dropped",
         R"(<link rel=alternate)" + rss + R"(href="file:///etc/passwd"><link rel=alternate)" + rss +
             R"(href="ftp://x.org/f">)",
         {}},
        {"other rel words",
         R"(<link rel="alternate stylesheet")" + rss + R"(href="a"><link rel="feed")" + rss +
             R"(href="b">)",
         {"http://news.example.org/blog/a"}},
        {"other types", R"(<link rel=alternate type="text/xml" href="a">)", {}},
        {"empty href", R"(<link rel=alternate)" + rss + R"(href="">)", {}},
        {"not HTML at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {}},
        {"empty page", "", {}},
        {"NUL bytes inside",
         std::string("<link rel=alternate") + rss +
             std::string("href=\"a\0b\"><link rel=alternate type=application/rss+xml href=c>", 63),
         {"http://news.example.org/blog/a%20b", "http://news.example.org/blog/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Urls(FindFeedLinks(c.page, kPage)), c.urls);
    }
}

// A page past the cap is read up to it: a link in the head is found, one
// behind megabytes of text is not.
TEST(HtmlFeedLinksTest, HugePageReadUpToItsCap) {
    const std::string link = R"(<link rel=alternate type="application/rss+xml" href="/f.xml">)";
    // kMaxFeedPageBytes + 1024 filler bytes push the second page's link past the cap, while the
    // first page has its link before the filler.
    const std::string filler(kMaxFeedPageBytes + 1024, 'x');
    EXPECT_EQ(Urls(FindFeedLinks("<head>" + link + "</head><body>" + filler, kPage)),
              std::vector<std::string>{"http://news.example.org/f.xml"});
    EXPECT_TRUE(FindFeedLinks("<body>" + filler + link, kPage).empty());
}

TEST(HtmlFeedLinksTest, LinksPastTheLimitDropped) {
    std::string page;
    // kMaxFeedLinks + 5 links with distinct hrefs, so the size check shows the extra five are
    // dropped rather than merged.
    for (size_t i = 0; i < kMaxFeedLinks + 5; ++i)
        page += "<link rel=alternate type=application/rss+xml href=/f" + std::to_string(i) + ">";
    EXPECT_EQ(FindFeedLinks(page, kPage).size(), kMaxFeedLinks);
}

TEST(HtmlFeedLinksTest, DeepNestingDoesNotExhaustTheStack) {
    std::string page;
    // 100000 unclosed div elements. The test only requires FindFeedLinks to return, not what it
    // finds.
    for (int i = 0; i < 100000; ++i)
        page += "<div>";
    page += "<link rel=alternate type=application/rss+xml href=/deep.xml>";
    (void)FindFeedLinks(page, kPage); // found or not, it returns
}

TEST(HtmlFeedLinksTest, ResolveHttpUrl) {
    struct Case {
        const char* base;
        const char* reference;
        const char* result;
    };
    // Relative, parent, root-relative, scheme-relative and query-only references resolve against
    // the base. The scheme is lowercased. Non-HTTP schemes and an unparsable base give an empty
    // string.
    const Case cases[] = {
        {"http://a.org/b/c.html", "d.xml", "http://a.org/b/d.xml"},
        {"http://a.org/b/c.html", "../d.xml", "http://a.org/d.xml"},
        {"http://a.org/b/c.html", "/d.xml", "http://a.org/d.xml"},
        {"https://a.org/b/", "//c.org/d", "https://c.org/d"},
        {"http://a.org/b/c.html", "?q=1", "http://a.org/b/c.html?q=1"},
        {"http://a.org/", "HTTPS://b.org/x", "https://b.org/x"},
        {"http://a.org/", "mailto:x@y.org", ""},
        {"http://a.org/", "javascript:alert(1)", ""},
        {"not an address", "d.xml", ""},
    };
    for (const Case& c : cases) {
        // Several cases share a base, so the trace names both parts.
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(ResolveHttpUrl(c.base, c.reference), c.result);
    }
}

} // namespace
