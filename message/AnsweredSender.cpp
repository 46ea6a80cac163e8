#include "message/AnsweredSender.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "message/GMimeLibrary.h"
#include "message/MailboxText.h"
#include "message/MessageFileLines.h"

#include <gmime/gmime.h>

#include <filesystem>
#include <optional>

namespace {

bool IsFromField(const std::string& line) {
    return line.size() >= 5 && (line[0] == 'F' || line[0] == 'f') &&
           (line[1] == 'R' || line[1] == 'r') && (line[2] == 'O' || line[2] == 'o') &&
           (line[3] == 'M' || line[3] == 'm') && line[4] == ':';
}

std::u16string FromUtf8(const char* text) {
    return text ? Utf8ToWide(text) : std::u16string();
}

void AddMailbox(InternetAddress* address, TMyMsgAddresses& out) {
    if (!INTERNET_ADDRESS_IS_MAILBOX(address))
        return;
    out.Add(FromUtf8(internet_address_get_name(address)),
            FromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
}

} // namespace

TMyMsgAddresses SenderMailboxes(std::u16string_view fieldValue) {
    TMyMsgAddresses out;
    std::string utf8 = WideToUtf8(fieldValue);
    // A NUL would end the text GMime sees.
    utf8 = utf8.substr(0, utf8.find('\0'));
    EnsureGMime();
    InternetAddressList* list = internet_address_list_parse(nullptr, utf8.c_str());
    if (!list)
        return out;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_GROUP(address)) {
            AddMailbox(address, out);
            continue;
        }
        // A group answers through its members; groups don't nest.
        InternetAddressList* members =
            internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
        for (int k = 0; members && k < internet_address_list_length(members); ++k)
            AddMailbox(internet_address_list_get_address(members, k), out);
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
