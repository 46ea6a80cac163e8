/*
 * Finds the feed links in an untrusted HTML page. The page is parsed with libxml2 and its elements
 * are walked in document order. A <link> is kept when its rel holds "alternate" and its type is
 * one of kFeedTypes. ResolveHttpUrl resolves each address through curl's URL API, against pageUrl
 * or the first non-empty <base href>. Only http and https results are kept. The single walk both
 * picks the base and collects the links, so a <base> appearing after a link does not affect that
 * link.
 */
#include "net/HtmlFeedLinks.h"

#include "net/CurlLibrary.h"
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace {

// call_once keeps xmlInitParser to a single run even when FindFeedLinks is called from several
// threads at once.
void InitLibxmlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Recover what can be read, never touch the network, and keep the parser
// quiet on stderr.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

// Kept in lower case so they compare directly with FeedType's lower-cased result.
constexpr std::string_view kFeedTypes[] = {
    "application/rss+xml",
    "application/atom+xml",
    "application/feed+json",
    "application/json",
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string LowerText(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool NameIs(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string Attribute(const xmlNode* node, const char* name) {
    // HTML attribute names are matched in any case; libxml2 keeps them as
    // written.
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // The first attribute with a matching name decides; its value is returned even when empty.
        if (!a->name || xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        // The attribute's child nodes are joined into one libxml2 string, which must be released
        // with xmlFree after copying.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return {};
}

// "alternate" among the space-separated words of rel, in any case.
bool RelIsAlternate(std::string_view rel) {
    const std::string lower = LowerText(rel);
    // Splits on white space one word at a time: "Alternate  Stylesheet" lowers to "alternate
    // stylesheet", and its first word already matches.
    size_t at = 0;
    while (at < lower.size()) {
        while (at < lower.size() && IsSpace(lower[at]))
            ++at;
        size_t end = at;
        while (end < lower.size() && !IsSpace(lower[end]))
            ++end;
        if (std::string_view(lower).substr(at, end - at) == "alternate")
            return true;
        at = end;
    }
    return false;
}

// The media type without parameters, in lower case; empty when not a feed's.
std::string FeedType(std::string_view type) {
    // Example: " Application/RSS+XML; charset=utf-8" becomes "application/rss+xml". Without a ';',
    // npos makes substr take the whole type.
    const size_t semicolon = type.find(';');
    const std::string bare = LowerText(Trimmed(type.substr(0, semicolon)));
    for (std::string_view known : kFeedTypes)
        if (bare == known)
            return bare;
    return {};
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct UrlFree {
    void operator()(CURLU* url) const { LazyCurl::url_cleanup(url); }
};

// Every element under `top` in document order, walked without recursion so
// no depth of nesting can exhaust the stack.
template <typename Visit> void WalkElements(const xmlNode* top, Visit visit) {
    // Only element nodes are descended into. When climbing back, reaching top ends the walk, so
    // top's own siblings are never visited.
    const xmlNode* node = top->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbs until an ancestor with a next sibling is found, which is where document order
        // continues.
        while (node && !node->next) {
            node = node->parent;
            if (node == top)
                node = nullptr;
        }
        if (node)
            node = node->next;
    }
}

// Spaces as browsers send them; curl refuses them as written.
std::string SpacesEncoded(const std::string& reference) {
    std::string out;
    out.reserve(reference.size());
    for (char c : reference) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string ResolveHttpUrl(const std::string& base, const std::string& reference) {
    // An embedded NUL would cut the string curl reads through c_str(), so such input gives an
    // empty result.
    if (base.find('\0') != std::string::npos || reference.find('\0') != std::string::npos)
        return {};
    std::unique_ptr<CURLU, UrlFree> url(LazyCurl::url());
    if (!url)
        return {};
    // The base must parse as a full address by itself; a relative or empty base fails here and
    // yields an empty result.
    if (LazyCurl::url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return {};
    // Given a handle that holds an address, curl reads a relative one against it.
    if (LazyCurl::url_set(url.get(), CURLUPART_URL, SpacesEncoded(reference).c_str(), 0) !=
        CURLUE_OK)
        return {};
    char* scheme = nullptr;
    if (LazyCurl::url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return {};
    const std::string lowerScheme = LowerText(scheme ? scheme : "");
    LazyCurl::free(scheme);
    if (lowerScheme != "http" && lowerScheme != "https")
        return {};
    char* full = nullptr;
    if (LazyCurl::url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK)
        return {};
    std::string result = full ? full : "";
    LazyCurl::free(full);
    return result;
}

std::vector<TFeedLink> FindFeedLinks(std::string_view page, const std::string& pageUrl) {
    std::vector<TFeedLink> links;
    // Cutting the page to kMaxFeedPageBytes also keeps the size within the int that htmlReadMemory
    // takes.
    page = page.substr(0, std::min(page.size(), kMaxFeedPageBytes));
    if (page.empty())
        return links;
    // libxml2 ends a page at its first NUL byte; a browser reads on.
    std::string withoutNul;
    if (page.find('\0') != std::string_view::npos) {
        withoutNul.assign(page);
        // NULs are replaced by spaces rather than removed, so the bytes around them are not joined
        // into one token.
        std::replace(withoutNul.begin(), withoutNul.end(), '\0', ' ');
        page = withoutNul;
    }
    InitLibxmlOnce();
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(page.data(), static_cast<int>(page.size()),
                                                        nullptr, nullptr, kParseOptions));
    if (!doc)
        return links;

    // The first <base href> sets the address the others are read against.
    std::string base = pageUrl;
    bool baseSeen = false;
    WalkElements(reinterpret_cast<const xmlNode*>(doc.get()), [&](const xmlNode* node) {
        // Once the cap is reached, every later element returns at once, but the walk itself still
        // runs to the end.
        if (links.size() >= kMaxFeedLinks)
            return;
        if (!baseSeen && NameIs(node, "base")) {
            const std::string href = Trimmed(Attribute(node, "href"));
            if (!href.empty()) {
                baseSeen = true;
                // baseSeen is set even when the href does not resolve, so a broken first <base>
                // leaves pageUrl in force and later <base> elements are ignored.
                if (std::string resolved = ResolveHttpUrl(pageUrl, href); !resolved.empty())
                    base = std::move(resolved);
            }
            // A <base> element is never taken as a link itself.
            return;
        }
        if (!NameIs(node, "link") || !RelIsAlternate(Attribute(node, "rel")))
            return;
        const std::string type = FeedType(Attribute(node, "type"));
        const std::string href = Trimmed(Attribute(node, "href"));
        if (type.empty() || href.empty())
            return;
        std::string url = ResolveHttpUrl(base, href);
        if (url.empty())
            return;
        // Duplicates are compared by the resolved address, so "feed.xml" and "./feed.xml" count as
        // one; the linear scan is bounded by kMaxFeedLinks.
        if (std::any_of(links.begin(), links.end(),
                        [&](const TFeedLink& l) { return l.Url == url; }))
            return;
        links.push_back({std::move(url), Trimmed(Attribute(node, "title")), type});
    });
    return links;
}
