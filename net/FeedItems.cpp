/*
 * Turns an XML item element into a TRSSItem. ParseItem walks the element's named children and
 * lower-cases each name with LowerName. A name that matches one of six field names has its text,
 * from ElementText, stored in that field. Checksum is stamped last from ItemChecksum, so it always
 * reflects the texts just parsed.
 */
#include "net/FeedItems.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"

#include <array>

std::string LowerName(const TXmlElement& element) {
    std::string name = element.Name();
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::u16string ElementText(const TXmlElement& element) {
    std::string text = element.Text();
    if (text.empty()) {
        for (const TXmlElement& child : element.Children()) {
            if (!child.IsNamed())
                text = child.Text();
        }
    }
    return Utf8ToWide(text);
}

bool ParseItem(const TXmlElement& element, TRSSItem& item) {
    // Clearing first means a reused item keeps nothing from its last parse, in its texts or its
    // checksum.
    item.Title.clear();
    item.Link.clear();
    item.Description.clear();
    item.Comments.clear();
    item.Author.clear();
    item.PubDate.clear();
    const std::array<std::pair<const char*, std::u16string*>, 6> fields{{
        {"title", &item.Title},
        {"link", &item.Link},
        {"description", &item.Description},
        {"comments", &item.Comments},
        {"author", &item.Author},
        {"pubdate", &item.PubDate},
    }};
    bool found = false;
    for (const TXmlElement& child : element.Children()) {
        if (!child.IsNamed())
            continue;
        const std::string name = LowerName(child);
        for (const auto& [fieldName, field] : fields) {
            if (name == fieldName) {
                *field = ElementText(child);
                found = true;
                break;
            }
        }
    }
    // Stored as the decimal text of the signed sum, so a wrapped total such as -5 reads "-5".
    item.Checksum = Utf8ToWide(std::to_string(ItemChecksum(item)));
    return found;
}

int32_t ItemChecksum(const TRSSItem& item) {
    // The sum is kept unsigned so wrap-around is defined, and cast back to signed only at the end.
    uint32_t sum = 0;
    for (const std::u16string* text :
         {&item.Title, &item.Link, &item.Description, &item.Comments, &item.Author, &item.PubDate})
        sum += static_cast<uint32_t>(CodeUnitSum(*text));
    return static_cast<int32_t>(sum);
}
