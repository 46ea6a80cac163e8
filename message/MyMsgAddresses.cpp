#include "message/MyMsgAddresses.h"

#include "message/HeaderWords.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr auto npos = std::u16string_view::npos;

// The characters that end an address, as a bit per ASCII character: a check
// reads an address from every message, and looking each character up in a
// list of two dozen was a good part of reading a header.
class AsciiSet {
public:
    constexpr explicit AsciiSet(std::u16string_view chars) {
        for (char16_t c : chars)
            bits_[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    constexpr bool Has(char16_t c) const { return c < 128 && (bits_[c / 64] >> (c % 64)) & 1; }

private:
    std::uint64_t bits_[2] = {0, 0};
};

constexpr AsciiSet kEndsBackwards(u" \r\n\"!#$%&'()*/:<>?[\\]{|}");
constexpr AsciiSet kEndsForwards(u" \r\n\"!'*<>[\\]{|}");

bool EndsAddressBackwards(char16_t c) {
    return kEndsBackwards.Has(c);
}

bool EndsAddressForwards(char16_t c) {
    return kEndsForwards.Has(c);
}

std::u16string Trimmed(std::u16string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && s[b] <= 32)
        ++b;
    while (e > b && s[e - 1] <= 32)
        --e;
    return std::u16string(s.substr(b, e - b));
}

// Quotes, escaping backslashes before quotes and semicolons are not part of
// a display name.
std::u16string CleanedName(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\\' && i + 1 < s.size() && s[i + 1] == u'"')
            continue;
        if (c == u'"' || c == u';')
            continue;
        out += c;
    }
    return Trimmed(out);
}

std::u16string AddressIn(const std::u16string& s) {
    const size_t at = s.find(u'@');
    if (at == npos)
        return {};
    size_t b = at;
    while (b > 0 && !EndsAddressBackwards(s[b - 1]))
        --b;
    size_t e = at + 1;
    while (e < s.size() && !EndsAddressForwards(s[e]))
        ++e;
    // Kept as it is, whatever the code page: a reply goes to this very
    // address (see message/MailboxText.h for its bytes on the wire).
    return s.substr(b, e - b);
}

std::u16string NameIn(const std::u16string& s, bool hasAddress) {
    const size_t open = s.find(u'<');
    if (open == npos)
        return hasAddress ? std::u16string() : CleanedName(s);
    const size_t close = s.find(u'>', open + 1);
    if (close == npos)
        return {};
    std::u16string rest = s.substr(0, open) + s.substr(close + 1);
    const size_t colon = rest.find(u':');
    if (colon != npos)
        rest.erase(0, colon + 1);
    return CleanedName(rest);
}

TMyMsgAddress ReadAddress(std::u16string_view piece) {
    const std::u16string s = DecodeHeaderWords(piece);
    std::u16string address = AddressIn(s);
    std::u16string name = NameIn(s, !address.empty());
    return MakeMsgAddress(std::move(name), std::move(address));
}

} // namespace

TMyMsgAddress MakeMsgAddress(std::u16string name, std::u16string address) {
    TMyMsgAddress a;
    if (!name.empty() && !address.empty())
        a.Display = name + u" <" + address + u">";
    else
        a.Display = name.empty() ? address : name;
    a.Name = std::move(name);
    a.Address = std::move(address);
    return a;
}

TMyMsgAddress TMyMsgAddresses::Items(int i) const {
    if (i < 0 || i >= Count())
        return {};
    return Entries[static_cast<size_t>(i)];
}

std::u16string TMyMsgAddresses::DisplayText() const {
    std::u16string out;
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (i > 0)
            out += u", ";
        out += Entries[i].Display;
    }
    return out;
}

void TMyMsgAddresses::Add(const std::u16string& name, const std::u16string& address) {
    if (name.empty() && address.empty())
        return;
    Entries.push_back(MakeMsgAddress(name, address));
}

void TMyMsgAddresses::AddList(const std::u16string& text) {
    const std::u16string_view all(text);
    size_t start = 0;
    while (start <= all.size() && !all.empty()) {
        size_t comma = all.find(u',', start);
        if (comma == npos)
            comma = all.size();
        TMyMsgAddress a = ReadAddress(all.substr(start, comma - start));
        if (!a.Display.empty())
            Entries.push_back(std::move(a));
        start = comma + 1;
    }
}
