/*
 * Rewrites an outgoing text message whose body has 8-bit bytes or overlong lines so that the body
 * goes out quoted-printable. MakeBodySevenBit finds the empty line that ends the header and tests
 * the body. Fields groups the header lines into fields, and Content-Type and
 * Content-Transfer-Encoding are checked before anything is changed. Only then is the content
 * rebuilt.
 */
#include "message/SevenBitBody.h"

#include "message/QuotedPrintable.h"

#include <string_view>

namespace {

// ASCII-only lower-casing: bytes above 127 stay as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsFolded(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

struct THeaderField {
    size_t first = 0; // its first line
    size_t next = 0;  // the line after its last folded line
    std::string name; // lower case
    std::string value;
};

// Each field is a first line plus the folded lines after it, joined with nothing between them
// because a folded line keeps its leading blank. For example, "Subject: a" and " b" give the name
// "subject" and the value " a b". A group that starts folded or has no colon gets no name but is
// still listed, so the rebuild keeps its lines.
std::vector<THeaderField> Fields(const std::vector<std::string>& content, size_t headerEnd) {
    std::vector<THeaderField> fields;
    size_t i = 0;
    while (i < headerEnd) {
        THeaderField f;
        f.first = i;
        f.next = i + 1;
        while (f.next < headerEnd && IsFolded(content[f.next]))
            ++f.next;
        std::string joined;
        for (size_t k = i; k < f.next; ++k)
            joined += content[k];
        const size_t colon = joined.find(':');
        if (!IsFolded(content[i]) && colon != std::string::npos) {
            f.name = Lower(Trimmed(std::string_view(joined).substr(0, colon)));
            f.value = joined.substr(colon + 1);
        }
        i = f.next;
        fields.push_back(std::move(f));
    }
    return fields;
}

} // namespace

bool MakeBodySevenBit(TOutgoingMessage& message) {
    std::vector<std::string>& content = message.content;
    size_t headerEnd = 0;
    while (headerEnd < content.size() && !content[headerEnd].empty())
        ++headerEnd;
    // Without an empty line there is no body, and the message is left as it is.
    if (headerEnd == content.size())
        return false;
    const std::vector<std::string> body(
        content.begin() + static_cast<std::ptrdiff_t>(headerEnd) + 1, content.end());
    if (!HasEightBitByte(body) && !HasOverlongLine(body))
        return false;

    const std::vector<THeaderField> fields = Fields(content, headerEnd);
    for (const THeaderField& f : fields) {
        if (f.name == "content-type") {
            // The value before any ";" is trimmed and lowered, so " Text/Plain; charset=utf-8"
            // gives "text/plain" and passes. A multipart type ends the call.
            const std::string type = Lower(
                Trimmed(std::string_view(f.value).substr(0, std::string_view(f.value).find(';'))));
            if (type.rfind("text/", 0) != 0)
                return false;
        } else if (f.name == "content-transfer-encoding") {
            const std::string encoding = Lower(Trimmed(f.value));
            // An empty value is neither "7bit" nor "8bit", so it also leaves the message
            // unchanged.
            if (encoding != "7bit" && encoding != "8bit")
                return false;
        }
    }

    std::vector<std::string> out;
    out.reserve(content.size() + 1);
    // Header lines are moved in their order, so the new encoding line always comes after every
    // kept field and just before the blank line.
    for (const THeaderField& f : fields)
        if (f.name != "content-transfer-encoding")
            for (size_t k = f.first; k < f.next; ++k)
                out.push_back(std::move(content[k]));
    out.push_back("Content-Transfer-Encoding: quoted-printable");
    out.emplace_back();
    for (std::string& line : QuotedPrintableLines(body))
        out.push_back(std::move(line));
    content = std::move(out);
    return true;
}
