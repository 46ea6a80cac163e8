#pragma once
// The header model of a received message (sender and recipient lists,
// subject, date, organisation, content type) and the writer of the
// single-part plain-text messages Ostrel sends.

#include "core/DateTime.h"
#include "message/MyMsgAddresses.h"

#include <string>
#include <vector>

class TMyMessage {
public:
    // The quick reply writes plain text, the checks and the viewer ask for
    // HTML; the user agent goes into the "User-Agent" line.
    TMyMessage(bool asHtml, const std::string& userAgent);

    // Empties every list and text (CharSet, ContentType and UserAgent too),
    // sets Date to 0 and Loaded to false.
    void Clear();
    // Reads the header fields from the lines before the first empty line (all
    // lines when there is none); address fields as AddressFieldToWide reads
    // them (UTF-8 when they are, RFC 6532), other texts through the code page. Never throws; linear
    // in the size of the lines.
    void LoadHeaders(const std::vector<std::string>& lines);
    // A stored message file (8-bit text, or text with a byte-order mark) read
    // through LoadHeaders; a missing file changes nothing.
    void LoadFromFile(const std::u16string& path);
    // The lines of the message to send, header lines in 7-bit text and the
    // body as UTF-8; the caller joins them with CR LF. Addresses are written
    // as MailboxBytes gives them (message/MailboxText.h): a domain beyond
    // ASCII in its IDNA form, a local part beyond ASCII in UTF-8, the one
    // thing that makes a header line 8-bit. Empty for a loaded
    // message, which is never sent again. No line passes the 998 bytes SMTP
    // takes: a header text that would is written as several encoded words on
    // lines of their own, and a body with a longer line goes out
    // quoted-printable (TransferEncoding is set so). Without either, a body
    // with a byte above 127 is labelled "Content-Transfer-Encoding: 8bit"
    // (TransferEncoding is set so); a 7-bit body has no such line.
    void SaveToStrings(std::vector<std::string>& target);

    std::string Boundary;
    bool Loaded = false;
    TMyMsgAddresses Bcc;
    TMyMsgAddresses Cc;
    std::string CharSet;
    std::string TransferEncoding;
    // The media type of the Content-Type field, case as written.
    std::string ContentType;
    // Local time; 0 is no date.
    TDateTime Date = 0;
    TMyMsgAddresses From;
    std::string MessageID;
    std::u16string Organization;
    TMyMsgAddresses To;
    TMyMsgAddresses ReplyTo;
    std::u16string Subject;
    std::string UserAgent;
    std::vector<std::u16string> Body;
    // Written when not empty: "<id>" of the message answered, and the ids it
    // answered in its turn (see message/ReplyThread.h), one per line.
    std::string InReplyTo;
    std::vector<std::string> References;

private:
    void ReadField(const std::string& line);
};
