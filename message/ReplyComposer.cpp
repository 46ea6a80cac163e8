#include "message/ReplyComposer.h"

#include "message/MyMessage.h"
#include "message/ReplySubject.h"

std::vector<std::u16string>
ReplyBodyLines(const std::u16string& text,
               const std::optional<std::vector<std::u16string>>& signature) {
    std::u16string body = text;
    if (signature) {
        body += u"\r\n\r\n";
        for (const std::u16string& line : *signature)
            body += line + u"\r\n";
    }
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != u'\r' && body[i] != u'\n')
            continue;
        lines.emplace_back(body, start, i - start);
        if (body[i] == u'\r' && i + 1 < body.size() && body[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < body.size())
        lines.emplace_back(body, start);
    return lines;
}

std::string ComposeReply(const TReplyDraft& draft) {
    TMyMessage reply(false, "Ostrel v2.0");
    reply.From.Add(draft.Account.FullName, draft.Account.Addr);
    reply.Organization = draft.Account.Org;
    reply.ReplyTo.AddList(draft.Account.ReplyTo);
    reply.To = draft.AnsweredFrom;
    reply.Cc.AddList(draft.Account.AutoCC);
    reply.Bcc.AddList(draft.Account.AutoBCC);
    reply.Subject = ReplySubject(draft.AnsweredSubject);
    reply.Date = draft.Date;
    reply.InReplyTo = draft.Thread.InReplyTo;
    reply.References = draft.Thread.References;
    reply.Body = ReplyBodyLines(draft.Text, draft.Signature);

    std::vector<std::string> lines;
    reply.SaveToStrings(lines);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}
