/*
 * Checks two text helpers against tables of input and expected output: EscapeHtml for markup
 * characters, and HtmlToPlainText for tags, entities and whitespace.
 */
#include "net/FeedText.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedTextTest, EscapeHtml) {
    EXPECT_EQ(EscapeHtml(u"a < b & \"c\" > d's"), u"a &lt; b &amp; &quot;c&quot; &gt; d's");
    EXPECT_EQ(EscapeHtml(u"Жук"), u"Жук");
}

TEST(FeedTextTest, HtmlToPlainText) {
    struct Case {
        std::u16string html;
        std::u16string text;
    };
    // Only well-formed entities decode. Numeric ones for zero, a lone surrogate or a value past
    // U+10FFFF become U+FFFD. Unknown names, and references with no digits or trailing junk, stay
    // literal. A tag cut off at the end is dropped.
    const Case cases[] = {
        {u"<b>Bold</b> and <i>it</i>alic", u"Bold and italic"},
        {u"<p>One</p><p>Two</p>", u"One Two"},
        {u"line<br/>break", u"line break"},
        {u"AT&amp;T &lt;x&gt; &quot;q&quot; &apos;", u"AT&T <x> \"q\" '"},
        {u"&#233;&#xE9;&#X1F600;", u"éé\U0001F600"},
        {u"&#0; &#xD800; &#99999999;", u"\uFFFD \uFFFD \uFFFD"},
        {u"&unknown; & &#; &#x; &#12a;", u"&unknown; & &#; &#x; &#12a;"},
        {u"  spaced \r\n\t out  ", u"spaced out"},
        {u"cut <b", u"cut"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToPlainText(c.html), c.text);
}

} // namespace
