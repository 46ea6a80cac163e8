#include "message/AnsweredSender.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "message/GMimeLibrary.h"
#include "message/HeaderWords.h"
#include "message/MailboxText.h"
#include "message/MessageFileLines.h"

#include <gmime/gmime.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace {

bool IsFromField(const std::string& line) {
    return line.size() >= 5 && (line[0] == 'F' || line[0] == 'f') &&
           (line[1] == 'R' || line[1] == 'r') && (line[2] == 'O' || line[2] == 'o') &&
           (line[3] == 'M' || line[3] == 'm') && line[4] == ':';
}

// GMime takes the list apart, but the encoded words of the names are left
// to the decoder of the viewer's rows (DecodeHeaderWords: its charsets, its
// KOI8-R mapping, its fallback for bytes a charset leaves undefined), so
// that the reply names the sender exactly as the viewer shows them. GMime
// sees every "=?" as this private-use character, which makes an encoded word
// a plain atom (its letters are all atom letters) that it leaves as it is.
constexpr char16_t kWordMark = u'\uE000';

std::u16string Unmarked(const char* utf8, bool marked) {
    std::u16string text = utf8 ? Utf8ToWide(utf8) : std::u16string();
    for (size_t at = marked ? text.find(kWordMark) : std::u16string::npos;
         at != std::u16string::npos; at = text.find(kWordMark, at + 2))
        text.replace(at, 1, u"=?");
    return text;
}

// A quoted local part may hold control characters, even line breaks; no
// server takes such an address, and written into the reply's header a line
// break would start a field of the sender's choosing.
bool HasControl(std::u16string_view s) {
    for (char16_t c : s)
        if (c < 32 || c == 127)
            return true;
    return false;
}

void AddMailbox(InternetAddress* address, bool marked, TMyMsgAddresses& out) {
    if (!INTERNET_ADDRESS_IS_MAILBOX(address))
        return;
    const std::u16string addr =
        Unmarked(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)), marked);
    if (HasControl(addr))
        return;
    std::u16string name = Unmarked(internet_address_get_name(address), marked);
    out.Add(marked ? DecodeHeaderWords(name) : std::move(name), addr);
}

} // namespace

TMyMsgAddresses SenderMailboxes(std::u16string_view fieldValue) {
    TMyMsgAddresses out;
    // A field that holds the mark itself is given to GMime as it is.
    std::u16string text(fieldValue);
    const bool marked = text.find(kWordMark) == std::u16string::npos;
    for (size_t at = marked ? text.find(u"=?") : std::u16string::npos; at != std::u16string::npos;
         at = text.find(u"=?", at + 1))
        text.replace(at, 2, 1, kWordMark);
    std::string utf8 = WideToUtf8(text);
    // A NUL would end the text GMime sees.
    utf8 = utf8.substr(0, utf8.find('\0'));
    EnsureGMime();
    InternetAddressList* list = internet_address_list_parse(nullptr, utf8.c_str());
    if (!list)
        return out;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_GROUP(address)) {
            AddMailbox(address, marked, out);
            continue;
        }
        // A group answers through its members; groups don't nest.
        InternetAddressList* members =
            internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
        for (int k = 0; members && k < internet_address_list_length(members); ++k)
            AddMailbox(internet_address_list_get_address(members, k), marked, out);
    }
    g_object_unref(list);
    return out;
}

TMyMsgAddresses AnsweredSenderOf(const std::vector<std::string>& headerLines) {
    std::optional<std::string> from;
    std::string field;
    const auto take = [&]() {
        if (IsFromField(field))
            from = field.substr(5);
    };
    for (const std::string& line : headerLines) {
        if (line.empty())
            break;
        // A folded line continues the field as it is: only the line break goes.
        if (line[0] == ' ' || line[0] == '\t') {
            field += line;
            continue;
        }
        take();
        field = line;
    }
    take();
    if (!from)
        return {};
    return SenderMailboxes(AddressFieldToWide(*from));
}

TMyMsgAddresses AnsweredSenderOfFile(const std::u16string& path) {
    if (!FileExistsW(path))
        return {};
    std::vector<std::string> lines;
    if (!ReadMessageHeaderLines(std::filesystem::path(WideToUtf8(path)), lines))
        return {};
    return AnsweredSenderOf(lines);
}
