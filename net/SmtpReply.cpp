#include "net/SmtpReply.h"

#include "net/NetError.h"

std::optional<TSmtpReplyLine> ParseSmtpReplyLine(std::string_view line) {
    if (line.size() < 3)
        return std::nullopt;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return std::nullopt;
        code = code * 10 + (line[i] - '0');
    }
    if (code < 200 || code > 599)
        return std::nullopt;
    TSmtpReplyLine out;
    out.code = code;
    if (line.size() == 3)
        return out;
    if (line[3] != ' ' && line[3] != '-')
        return std::nullopt;
    out.last = line[3] == ' ';
    out.text = line.substr(4);
    return out;
}

TSmtpReply ReadSmtpReply(ILineStream& stream, std::size_t maxLines) {
    TSmtpReply reply;
    for (std::size_t n = 0; n < maxLines; ++n) {
        const std::string line = stream.ReadLine();
        const auto parsed = ParseSmtpReplyLine(line);
        if (!parsed)
            throw ENetError(TNetErrorKind::BadReply, "not an SMTP reply line");
        if (n == 0)
            reply.code = parsed->code;
        else if (parsed->code != reply.code)
            throw ENetError(TNetErrorKind::BadReply, "reply lines with different codes");
        reply.lines.emplace_back(parsed->text);
        if (parsed->last)
            return reply;
    }
    throw ENetError(TNetErrorKind::TooLong, "SMTP reply over its line limit");
}
