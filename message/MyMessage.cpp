/*
 * Holds the header fields of a mail message and a body of UTF-16 lines. It reads them from a
 * file's header lines or writes them out as a complete message. LoadHeaders unfolds the lines and
 * hands each field to ReadField, which fills the members; it then sets Loaded. SaveToStrings
 * writes the header, picks a transfer encoding from the body and appends the body, but it writes
 * nothing for a loaded message. The constructor prepares a new outgoing message with UTF-8 and a
 * random boundary.
 */
#include "message/MyMessage.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "message/HeaderWords.h"
#include "message/MailboxText.h"
#include "message/MessageDate.h"
#include "message/MessageFileLines.h"
#include "message/QuotedPrintable.h"
#include "message/RandomToken.h"

#include <filesystem>
#include <string_view>

namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view TrimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// An ASCII display name holding a character that ends a phrase (a comma,
// a quote, an angle bracket, ...), as a quoted string: written bare, a reader
// takes "Berg, Anna <a@x>" for two addresses. Empty when the name needs no
// quotes (a name beyond ASCII or with a line break is an encoded word, which
// holds any character). The "." of "J. Smith" stays bare, as readers take it.
std::string QuotedName(std::u16string_view name) {
    bool special = false;
    for (char16_t c : name) {
        if (c >= 128 || c == u'\r' || c == u'\n')
            return {};
        // Example: "Berg, Anna" holds a comma, so it is written as "\"Berg, Anna\""; "J. Smith"
        // holds none of these characters and gives empty.
        if (std::u16string_view(u"()<>[]:;@\\,\"").find(c) != std::u16string_view::npos)
            special = true;
    }
    if (!special)
        return {};
    std::string quoted = "\"";
    // Each char16_t is below 128 here, so the narrowing cast keeps the character; only the quote
    // and the backslash need escaping inside the quoted string.
    for (char16_t c : name) {
        if (c == u'"' || c == u'\\')
            quoted += '\\';
        quoted += static_cast<char>(c);
    }
    return quoted + "\"";
}

// Further entries go on lines of their own, indented under the first.
void WriteAddressField(std::vector<std::string>& target, const std::string& label,
                       const TMyMsgAddresses& list) {
    for (int i = 0; i < list.Count(); ++i) {
        const TMyMsgAddress a = list.Items(i);
        const std::string address = MailboxBytes(a.Address);
        // The comma goes onto the previous entry's last line, which may be a continuation line
        // from HeaderTextLines.
        if (i > 0)
            target.back() += ",";
        // Later entries are indented by the label's width (4 spaces under "To: "), so they are
        // read as continuation lines of the same field.
        const std::string lead = i == 0 ? label : std::string(label.size(), ' ');
        if (a.Name.empty()) {
            target.push_back(lead + address);
            continue;
        }
        const std::string after = address.empty() ? std::string() : " <" + address + ">";
        const std::string quoted = QuotedName(a.Name);
        // 998 is the RFC 5322 line limit without CR LF; a longer quoted line falls through to
        // encoded words.
        if (!quoted.empty() && lead.size() + quoted.size() + after.size() <= 998) {
            target.push_back(lead + quoted + after);
            continue;
        }
        // Encoded words, also for a quoted name too long for one line.
        for (std::string& line : HeaderTextLines(lead, a.Name, after))
            target.push_back(std::move(line));
    }
}

void WriteTextField(std::vector<std::string>& target, const std::string& label,
                    const std::u16string& text) {
    for (std::string& line : HeaderTextLines(label, text))
        target.push_back(std::move(line));
}

bool IsQuotedPrintable(const std::string& encoding) {
    std::string lower = encoding;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "quoted-printable";
}

} // namespace

TMyMessage::TMyMessage(bool asHtml, const std::string& userAgent) {
    Clear();
    CharSet = "UTF-8";
    Boundary = std::string(18, '-') + RandomToken();
    UserAgent = userAgent;
    ContentType = asHtml ? "text/html" : "text/plain";
}

void TMyMessage::Clear() {
    Boundary.clear();
    Loaded = false;
    Bcc.Clear();
    Cc.Clear();
    CharSet.clear();
    TransferEncoding.clear();
    ContentType.clear();
    Date = 0;
    From.Clear();
    MessageID.clear();
    Organization.clear();
    To.Clear();
    ReplyTo.Clear();
    Subject.clear();
    UserAgent.clear();
    Body.clear();
}

void TMyMessage::LoadHeaders(const std::vector<std::string>& lines) {
    Clear();
    // With no lines, Loaded stays false after Clear, so SaveToStrings would still write this
    // object.
    if (lines.empty())
        return;
    std::string field;
    bool haveField = false;
    for (const std::string& line : lines) {
        // An empty line ends the header; the body after it is not read.
        if (line.empty())
            break;
        // A folded line continues the field as it is: only the line break goes.
        if (haveField && (line[0] == ' ' || line[0] == '\t')) {
            field += line;
            continue;
        }
        // A new field starts, so the collected one, with all its continuations, is read first.
        if (haveField)
            ReadField(field);
        field = line;
        haveField = true;
    }
    if (haveField)
        ReadField(field);
    Loaded = true;
}

void TMyMessage::ReadField(const std::string& line) {
    const size_t colon = line.find(':');
    // A line with no colon, with a colon first, or with nothing after the colon carries no usable
    // field and is skipped.
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size())
        return;
    const std::string name = LowerAscii(std::string_view(line).substr(0, colon));
    const std::string_view value = std::string_view(line).substr(colon + 1);

    // Each Received field read overwrites Date with what its date parses to; a later Date field
    // replaces it only with a nonzero result.
    if (name == "received") {
        // The date ends the field, after the first ";"; a Received field
        // without one says nothing about the date.
        const size_t semicolon = value.find(';');
        if (semicolon != std::string_view::npos && semicolon + 1 < value.size())
            Date = ParseMessageDate(value.substr(semicolon + 1));
    } else if (name == "date") {
        const TDateTime d = ParseMessageDate(value);
        if (d != 0)
            Date = d;
        // A Date field that does not parse keeps an earlier Received date; with none, the current
        // time is used so that the message has a date.
        if (Date == 0)
            Date = Now();
    } else if (name == "from" || name == "to" || name == "cc" || name == "bcc" ||
               name == "reply-to") {
        TMyMsgAddresses& list = name == "from"  ? From
                                : name == "to"  ? To
                                : name == "cc"  ? Cc
                                : name == "bcc" ? Bcc
                                                : ReplyTo;
        // A repeated address field replaces the earlier list rather than adding to it.
        list.Clear();
        list.AddList(AddressFieldToWide(value));
    } else if (name == "subject") {
        Subject = DecodeHeaderWords(AnsiToWide(value));
    } else if (name == "organization") {
        Organization = DecodeHeaderWords(AnsiToWide(value));
    } else if (name == "content-type") {
        // Only the type before the first ";" is kept; the charset parameter is not read into
        // CharSet, which Clear left empty.
        ContentType = std::string(TrimSpacesAndTabs(value.substr(0, value.find(';'))));
    }
}

void TMyMessage::LoadFromFile(const std::u16string& path) {
    // A missing file or an unreadable header leaves the object as it was, without Clear.
    if (!FileExistsW(path))
        return;
    std::vector<std::string> lines;
    if (!ReadMessageHeaderLines(std::filesystem::path(WideToUtf8(path)), lines))
        return;
    LoadHeaders(lines);
}

void TMyMessage::SaveToStrings(std::vector<std::string>& target) {
    target.clear();
    if (Loaded)
        return;
    // A new Message-ID is made on each call, so two saves give different IDs.
    MessageID = RandomToken();
    if (From.Count() > 0) {
        // The domain in its IDNA form: a Message-ID is ASCII.
        const std::string address = MailboxBytes(From.Items(0).Address);
        const size_t at = address.find('@');
        if (at != std::string::npos && IsAsciiText(std::string_view(address).substr(at)))
            MessageID += address.substr(at);
    }
    target.push_back("Message-ID: <" + MessageID + ">");
    target.push_back("Date: " + FormatMessageDate(Date));
    WriteAddressField(target, "From: ", From);
    WriteAddressField(target, "Reply-To: ", ReplyTo);
    WriteAddressField(target, "To: ", To);
    WriteAddressField(target, "Cc: ", Cc);
    WriteAddressField(target, "Bcc: ", Bcc);
    if (!Organization.empty())
        WriteTextField(target, "Organization: ", Organization);
    if (!Subject.empty())
        WriteTextField(target, "Subject: ", Subject);
    if (!InReplyTo.empty())
        target.push_back("In-Reply-To: " + InReplyTo);
    for (size_t i = 0; i < References.size(); ++i)
        target.push_back((i == 0 ? "References: " : " ") + References[i]);
    if (!ContentType.empty()) {
        if (CharSet.empty()) {
            target.push_back("Content-Type: " + ContentType);
        } else {
            target.push_back("Content-Type: " + ContentType + ";");
            // 14 spaces line the charset up under the value after "Content-Type: ".
            target.push_back(std::string(14, ' ') + "charset=\"" + CharSet + "\"");
        }
    }
    std::vector<std::string> body;
    body.reserve(Body.size());
    for (const std::u16string& line : Body)
        body.push_back(WideToUtf8(line));
    // A TransferEncoding already set is kept as given; otherwise overlong lines force
    // quoted-printable, and only failing that is 8-bit content labelled 8bit.
    if (TransferEncoding.empty() && HasOverlongLine(body))
        TransferEncoding = "quoted-printable";
    // RFC 2045 6.2: 8-bit data is labelled; a 7-bit body needs no label.
    if (TransferEncoding.empty() && HasEightBitByte(body))
        TransferEncoding = "8bit";
    // Only quoted-printable is applied to the lines here; any other label is written with the
    // UTF-8 lines unchanged.
    if (IsQuotedPrintable(TransferEncoding))
        body = QuotedPrintableLines(body);
    if (!TransferEncoding.empty())
        target.push_back("Content-Transfer-Encoding: " + TransferEncoding);
    target.push_back("MIME-Version: 1.0");
    if (!UserAgent.empty())
        target.push_back("User-Agent: " + UserAgent);
    target.push_back("");
    for (std::string& line : body)
        target.push_back(std::move(line));
    target.push_back("");
    target.push_back("");
}
