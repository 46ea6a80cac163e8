/*
 * Reads Atom feeds into the same TRSSItem records RSS gives. Elements are matched by Atom name and
 * namespace. Text constructs become HTML for the body or plain text for titles, according to their
 * "type". Links are resolved against the xml:base in force. ParseAtomEntry fills one item and its
 * checksum, and ReadAtomEntriesLastFirst runs it over the entries in reverse, passing each one the
 * feed's own author.
 */
#include "net/AtomFeed.h"

#include "core/CodePage.h"
#include "net/FeedItems.h"
#include "net/FeedText.h"
#include "net/HtmlFeedLinks.h"

namespace {

// Both the local name and the namespace URI must match, so a same-named element from another
// namespace is skipped.
bool IsAtom(const TXmlElement& element, const char* name) {
    return element.IsNamed() && element.Name() == name && element.NamespaceUri() == kAtomNamespace;
}

// The first child of that name in the Atom namespace; null when none.
TXmlElement FirstChild(const TXmlElement& parent, const char* name) {
    for (const TXmlElement& child : parent.Children()) {
        if (IsAtom(child, name))
            return child;
    }
    return {};
}

enum class TTextType { Text, Html, Xhtml, Other };

// RFC 4287 3.1 and 4.1.3: "text" when absent; a MIME type for content.
TTextType TypeOf(const TXmlElement& element) {
    // After lowering, "TEXT/HTML" gives Html, "text/plain" gives Text, and "image/png" gives
    // Other.
    std::string type = element.Attribute("type");
    for (char& c : type) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (type.empty() || type == "text" || type.rfind("text/", 0) == 0)
        return type == "text/html" ? TTextType::Html : TTextType::Text;
    if (type == "html")
        return TTextType::Html;
    if (type == "xhtml" || type == "application/xhtml+xml")
        return TTextType::Xhtml;
    return TTextType::Other;
}

// The XHTML of an xhtml text: the content of its one "div" wrapper, or of
// the element itself when a producer left the wrapper out.
TXmlElement XhtmlDiv(const TXmlElement& element) {
    // Takes the first child named "div" whatever its namespace, and otherwise the element itself.
    for (const TXmlElement& child : element.Children()) {
        if (child.IsNamed() && child.Name() == "div")
            return child;
    }
    return element;
}

// A text construct as HTML, for the message body.
std::u16string AsHtml(const TXmlElement& element) {
    switch (TypeOf(element)) {
    case TTextType::Text:
        return EscapeHtml(ElementText(element));
    case TTextType::Html:
        return ElementText(element);
    case TTextType::Xhtml:
        return Utf8ToWide(XhtmlDiv(element).InnerXml());
    case TTextType::Other:
        break;
    }
    // Base64 media or content kept elsewhere ("src"): nothing to show.
    return {};
}

// A text construct as plain text, for a title.
std::u16string AsPlainText(const TXmlElement& element) {
    switch (TypeOf(element)) {
    case TTextType::Html:
        return HtmlToPlainText(ElementText(element));
    case TTextType::Xhtml:
        // The XHTML's character data is escaped before HtmlToPlainText, so a "<" in the text is
        // taken as a character.
        return HtmlToPlainText(EscapeHtml(Utf8ToWide(XhtmlDiv(element).AllText())));
    case TTextType::Text:
    case TTextType::Other:
        break;
    }
    // Text and types that are neither text nor markup give the element's text as it stands.
    return ElementText(element);
}

std::u16string AuthorName(const TXmlElement& author) {
    const TXmlElement name = FirstChild(author, "name");
    return name.IsNull() ? std::u16string() : ElementText(name);
}

bool IsRel(const std::string& rel, const char* name) {
    // Accepts the short relation name or the same name under the IANA registry URI.
    return rel == name || rel == std::string("http://www.iana.org/assignments/relation/") + name;
}

// Whether the reference names its scheme ("https:", "mailto:"): then it is
// kept exactly as written.
bool HasScheme(const std::string& reference) {
    size_t i = 0;
    while (i < reference.size() &&
           ((reference[i] >= 'a' && reference[i] <= 'z') ||
            (reference[i] >= 'A' && reference[i] <= 'Z') ||
            (i > 0 && ((reference[i] >= '0' && reference[i] <= '9') || reference[i] == '+' ||
                       reference[i] == '-' || reference[i] == '.'))))
        ++i;
    return i > 0 && i < reference.size() && reference[i] == ':';
}

// The link's href, a relative one read against the xml:base in force there
// (over the feed's own address), as RFC 4287 asks.
std::u16string LinkAddress(const TXmlElement& link) {
    const std::string href = link.Attribute("href");
    if (href.empty() || HasScheme(href))
        return Utf8ToWide(href);
    // When resolving gives nothing, the href is kept as written rather than dropped.
    const std::string resolved = ResolveHttpUrl(link.BaseUrl(), href);
    return Utf8ToWide(resolved.empty() ? href : resolved);
}

std::u16string EntryLink(const TXmlElement& entry) {
    TXmlElement first;
    // A link with no rel, or with rel "alternate", returns at once. The first link of any other
    // rel is kept as the fallback.
    for (const TXmlElement& child : entry.Children()) {
        if (!IsAtom(child, "link"))
            continue;
        const std::string rel = child.Attribute("rel");
        if (rel.empty() || IsRel(rel, "alternate"))
            return LinkAddress(child);
        if (first.IsNull())
            first = child;
    }
    return first.IsNull() ? std::u16string() : LinkAddress(first);
}

// RFC 4685: the page of an entry's comments; a link of type text/html is
// preferred over a feed of them.
std::u16string RepliesLink(const TXmlElement& entry) {
    TXmlElement first;
    for (const TXmlElement& child : entry.Children()) {
        if (!IsAtom(child, "link") || !IsRel(child.Attribute("rel"), "replies"))
            continue;
        // The type is compared case-insensitively, so "Text/HTML" also wins over a replies link to
        // a feed.
        std::string type = child.Attribute("type");
        for (char& c : type)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (type == "text/html")
            return LinkAddress(child);
        if (first.IsNull())
            first = child;
    }
    return first.IsNull() ? std::u16string() : LinkAddress(first);
}

} // namespace

bool IsAtomFeed(const TXmlElement& root) {
    return IsAtom(root, "feed");
}

std::u16string AtomFeedTitle(const TXmlElement& feed) {
    const TXmlElement title = FirstChild(feed, "title");
    return title.IsNull() ? std::u16string() : AsPlainText(title);
}

bool HasAtomEntries(const TXmlElement& feed) {
    return !FirstChild(feed, "entry").IsNull();
}

bool ParseAtomEntry(const TXmlElement& entry, TRSSItem& item) {
    return ParseAtomEntry(entry, {}, item);
}

bool ParseAtomEntry(const TXmlElement& entry, const std::u16string& feedAuthor, TRSSItem& item) {
    // The item is cleared first so nothing of a reused item survives.
    item = TRSSItem();
    bool found = false;
    if (const TXmlElement title = FirstChild(entry, "title"); !title.IsNull()) {
        item.Title = AsPlainText(title);
        found = true;
    }
    if (!FirstChild(entry, "link").IsNull()) {
        item.Link = EntryLink(entry);
        item.Comments = RepliesLink(entry);
        found = true;
    }
    TXmlElement body = FirstChild(entry, "summary");
    // A summary that yields no HTML gives way to "content". When that is absent too, Description
    // stays empty and neither element sets found.
    if (body.IsNull() || AsHtml(body).empty())
        body = FirstChild(entry, "content");
    if (!body.IsNull()) {
        item.Description = AsHtml(body);
        found = true;
    }
    TXmlElement date = FirstChild(entry, "published");
    if (date.IsNull())
        date = FirstChild(entry, "updated");
    if (!date.IsNull()) {
        item.PubDate = ElementText(date);
        found = true;
    }
    // An "author" without a "name" still sets found, with an empty Author. An author from "source"
    // or from the feed never sets it.
    if (const TXmlElement author = FirstChild(entry, "author"); !author.IsNull()) {
        item.Author = AuthorName(author);
        found = true;
    } else if (const TXmlElement source = FirstChild(entry, "source");
               !source.IsNull() && !FirstChild(source, "author").IsNull()) {
        item.Author = AuthorName(FirstChild(source, "author"));
    } else {
        item.Author = feedAuthor;
    }
    // The checksum is taken last, over the filled fields, and stored as decimal text.
    item.Checksum = Utf8ToWide(std::to_string(ItemChecksum(item)));
    return found;
}

std::vector<TRSSItem> ReadAtomEntriesLastFirst(const TXmlElement& feed) {
    const TXmlElement feedAuthor = FirstChild(feed, "author");
    const std::u16string feedAuthorName =
        feedAuthor.IsNull() ? std::u16string() : AuthorName(feedAuthor);
    const std::vector<TXmlElement> children = feed.Children();
    std::vector<TRSSItem> items;
    // Walking the children backwards gives the last entry first. Entries ParseAtomEntry finds
    // nothing in are dropped.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!IsAtom(*it, "entry"))
            continue;
        TRSSItem item;
        if (ParseAtomEntry(*it, feedAuthorName, item))
            items.push_back(std::move(item));
    }
    return items;
}
