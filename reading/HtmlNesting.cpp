/*
 * Copies HTML through ScanHtmlTags while counting open tables. It cuts out the table tags that lie
 * deeper than maxDepth, so everything outside those tags, text included, is kept.
 */
#include "reading/HtmlNesting.h"

#include "reading/HtmlScan.h"

#include <array>

namespace {

// The tags that make up a table; outside a table they mean nothing either.
constexpr std::array<std::u16string_view, 10> TableTags = {
    u"table", u"tr", u"td", u"th", u"tbody", u"thead", u"tfoot", u"caption", u"colgroup", u"col"};

bool IsTableTag(std::u16string_view lowerName) {
    for (std::u16string_view t : TableTags)
        if (t == lowerName)
            return true;
    return false;
}

} // namespace

std::u16string CapTableNesting(std::u16string_view html, int maxDepth) {
    std::u16string out;
    out.reserve(html.size());
    int depth = 0;
    std::size_t copied = 0;
    ScanHtmlTags(html, [&](const THtmlTag& tag) {
        bool keep = true;
        if (tag.Name == u"table") {
            if (tag.Closing) {
                // A closing tag is judged at the depth before it is counted down, matching the
                // opening tag it closes. A stray closing tag never takes the depth below 0. With
                // maxDepth 10, the 11th nested "<table>" and its "</table>" are both dropped, and
                // the next "</table>" is kept.
                keep = depth <= maxDepth;
                if (depth > 0)
                    --depth;
            } else {
                ++depth;
                keep = depth <= maxDepth;
            }
        } else if (!tag.Comment && IsTableTag(tag.Name)) {
            // Rows, cells and the other table parts are dropped while the table they belong to is
            // dropped.
            keep = depth <= maxDepth;
        }
        if (!keep) {
            // Copies the text up to the dropped tag and resumes after its End, so only the tag
            // itself disappears.
            out.append(html.substr(copied, tag.Begin - copied));
            copied = tag.End;
        }
    });
    out.append(html.substr(copied));
    return out;
}
