#include "net/JsonFeed.h"

#include "core/CodePage.h"
#include "net/FeedItems.h"
#include "net/FeedText.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr std::string_view kVersionPrefix = "https://jsonfeed.org/version/1";

bool IsJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view WithoutMark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes;
}

// Parses without exceptions and without keeping anything nested deeper than
// the limit; a discarded value when the text is no JSON.
json Parse(std::string_view text) {
    const json::parser_callback_t keepShallow = [](int depth, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            return depth <= kMaxJsonFeedDepth;
        return true;
    };
    return json::parse(text.begin(), text.end(), keepShallow, false);
}

// The member's string; nothing when it is missing or no string.
const std::string* StringMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

const std::string* AuthorName(const json& item) {
    const auto authors = item.find("authors");
    if (authors != item.end() && authors->is_array() && !authors->empty() &&
        authors->front().is_object()) {
        if (const std::string* name = StringMember(authors->front(), "name"))
            return name;
    }
    const auto author = item.find("author");
    if (author != item.end() && author->is_object())
        return StringMember(*author, "name");
    return nullptr;
}

bool ParseJsonItem(const json& object, const std::u16string& feedAuthor, TRSSItem& item) {
    item = TRSSItem();
    bool found = false;
    const auto take = [&](const std::string* value, auto convert, std::u16string& field) {
        if (!value)
            return false;
        field = convert(Utf8ToWide(*value));
        found = true;
        return true;
    };
    const auto asIs = [](std::u16string text) { return text; };
    const auto escaped = [](std::u16string text) { return EscapeHtml(text); };
    take(StringMember(object, "title"), asIs, item.Title);
    // An item about another page (a link blog) may name only that page.
    if (!take(StringMember(object, "url"), asIs, item.Link))
        take(StringMember(object, "external_url"), asIs, item.Link);
    if (!take(StringMember(object, "date_published"), asIs, item.PubDate))
        take(StringMember(object, "date_modified"), asIs, item.PubDate);
    if (!take(StringMember(object, "content_html"), asIs, item.Description) &&
        !take(StringMember(object, "content_text"), escaped, item.Description))
        take(StringMember(object, "summary"), escaped, item.Description);
    if (!take(AuthorName(object), asIs, item.Author))
        item.Author = feedAuthor;
    item.Checksum = Utf8ToWide(std::to_string(ItemChecksum(item)));
    return found;
}

} // namespace

bool LooksLikeJson(std::string_view bytes) {
    bytes = WithoutMark(bytes);
    while (!bytes.empty() && IsJsonSpace(bytes.front()))
        bytes.remove_prefix(1);
    return !bytes.empty() && bytes.front() == '{';
}

bool ReadJsonFeed(std::string_view bytes, TJsonFeed& feed) {
    feed = TJsonFeed();
    if (bytes.size() > kMaxJsonFeedBytes || !LooksLikeJson(bytes))
        return false;
    bytes = WithoutMark(bytes);
    json document = Parse(bytes);
    if (document.is_discarded()) {
        // A stray byte that is not UTF-8 should not cost the whole feed.
        const std::string repaired = WideToUtf8(Utf8ToWide(bytes));
        if (repaired == bytes)
            return false;
        document = Parse(repaired);
        if (document.is_discarded())
            return false;
    }
    if (!document.is_object())
        return false;
    const std::string* version = StringMember(document, "version");
    if (!version ||
        (*version != kVersionPrefix && version->rfind(std::string(kVersionPrefix) + ".", 0) != 0))
        return false;
    if (const std::string* title = StringMember(document, "title"))
        feed.Title = Utf8ToWide(*title);
    const auto items = document.find("items");
    if (items == document.end() || !items->is_array())
        return true;
    feed.HasItems = !items->empty();
    const std::string* feedAuthor = AuthorName(document);
    const std::u16string feedAuthorName = feedAuthor ? Utf8ToWide(*feedAuthor) : std::u16string();
    for (auto it = items->rbegin(); it != items->rend(); ++it) {
        if (!it->is_object())
            continue;
        TRSSItem item;
        if (ParseJsonItem(*it, feedAuthorName, item))
            feed.ItemsLastFirst.push_back(std::move(item));
    }
    return true;
}
