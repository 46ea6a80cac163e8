#pragma once
// The quick reply as a message text: from the account that received the
// answered message, to that message's sender, with the reply subject, the
// account's signature and the fields that thread it under the answered
// message. Plain text in UTF-8; the answered message is not quoted. Any
// thread.

#include "core/Account.h"
#include "core/DateTime.h"
#include "message/MyMsgAddresses.h"
#include "message/ReplyThread.h"

#include <optional>
#include <string>
#include <vector>

struct TReplyDraft {
    // FullName, Addr, Org, ReplyTo, AutoCC and AutoBCC are used.
    TAcnt Account;
    // The answered message's subject as the viewer shows it, and its sender:
    // the mailboxes of its From field (message/AnsweredSender.h).
    std::u16string AnsweredSubject;
    TMyMsgAddresses AnsweredFrom;
    TReplyThread Thread;
    // What the user typed, line breaks as typed (CR LF, LF or CR).
    std::u16string Text;
    // The signature file's lines; nullopt when the account has no file.
    std::optional<std::vector<std::u16string>> Signature;
    TDateTime Date = 0;
};

// The body lines: the typed text followed, with a signature, by two line
// breaks and the signature's lines, so that one empty line comes between a
// reply and its signature (two when the reply ends in a line break). The
// text is cut into lines at CR LF, LF and lone CR; a final line break adds no
// empty line.
std::vector<std::u16string>
ReplyBodyLines(const std::u16string& text,
               const std::optional<std::vector<std::u16string>>& signature);

// The whole message text, header and body, every line ended by CR LF, as the
// send task takes it. Header texts beyond ASCII are UTF-8 encoded words, the
// body is UTF-8 (charset "UTF-8"), quoted-printable when a line is longer
// than SMTP takes; the Bcc field stays for the send task to take the
// envelope from.
std::string ComposeReply(const TReplyDraft& draft);
