#include "message/OutgoingMessage.h"

#include "core/CodePage.h"
#include "message/MailboxText.h"
#include "message/MyMsgAddresses.h"
#include "message/TextLines.h"

namespace {

bool IsFolded(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The field name before the colon, lower case, spaces before the colon
// dropped; empty when the line has no colon.
std::string FieldName(const std::string& field) {
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos)
        return {};
    std::size_t end = colon;
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\t'))
        --end;
    std::string name = field.substr(0, end);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

void AppendAddresses(const TMyMsgAddresses& list, std::vector<std::string>& out) {
    for (const TMyMsgAddress& a : list.Entries)
        if (!a.Address.empty())
            out.push_back(WideToAnsi(a.Address));
}

} // namespace

TOutgoingMessage ReadOutgoingMessage(std::string_view bytes) {
    TOutgoingMessage out;
    std::vector<std::string> lines = SplitLines(bytes);
    std::size_t headerEnd = 0;
    while (headerEnd < lines.size() && !lines[headerEnd].empty())
        ++headerEnd;

    TMyMsgAddresses from, replyTo, to, cc, bcc;
    std::size_t i = 0;
    while (i < headerEnd) {
        // One field: its first line and the folded lines that follow it.
        std::size_t next = i + 1;
        while (next < headerEnd && IsFolded(lines[next]))
            ++next;
        std::string field = lines[i];
        for (std::size_t k = i + 1; k < next; ++k)
            field += lines[k];
        const std::string name = IsFolded(lines[i]) ? std::string() : FieldName(field);
        const std::string value = name.empty() ? std::string() : field.substr(field.find(':') + 1);
        if (name == "from")
            from.AddList(AnsiToWide(value));
        else if (name == "to")
            to.AddList(AnsiToWide(value));
        else if (name == "cc")
            cc.AddList(AnsiToWide(value));
        else if (name == "bcc")
            bcc.AddList(AnsiToWide(value));
        else if (name == "reply-to")
            replyTo.AddList(AnsiToWide(value));
        if (!IsAsciiText(field))
            out.utf8Header = true;
        // The blind copies must not learn of each other, nor the others of them.
        if (name != "bcc")
            for (std::size_t k = i; k < next; ++k)
                out.content.push_back(std::move(lines[k]));
        i = next;
    }

    for (const TMyMsgAddress& a : from.Entries)
        if (!a.Address.empty()) {
            out.sender = WideToAnsi(a.Address);
            break;
        }
    AppendAddresses(to, out.recipients);
    AppendAddresses(cc, out.recipients);
    AppendAddresses(bcc, out.recipients);
    for (const TMyMsgAddresses* list : {&from, &replyTo, &to, &cc, &bcc})
        for (const TMyMsgAddress& a : list->Entries) {
            const std::string address = WideToAnsi(a.Address);
            if (out.internationalAddress.empty() && !IsAsciiText(address))
                out.internationalAddress = address;
        }

    out.content.emplace_back();
    for (std::size_t k = headerEnd + 1; k < lines.size(); ++k)
        out.content.push_back(std::move(lines[k]));
    return out;
}
