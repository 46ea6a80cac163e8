#include "online/MailRecord.h"

#include "core/TextUtils.h"
#include "message/MyMessage.h"
#include "online/DateText.h"

#include <algorithm>
#include <climits>

namespace {

std::u16string FromText(const TMyMessage& parse) {
    std::u16string text;
    for (const auto& entry : parse.From.Entries) {
        if (!text.empty())
            text += u", ";
        text += entry.Name.empty() ? entry.Address : entry.Name;
    }
    return text;
}

bool IsMultipartMixed(std::string type) {
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return type == "multipart/mixed";
}

} // namespace

std::vector<std::string> SplitHeaderLines(const std::string& header) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find('\n', start);
        if (end == std::string::npos)
            end = header.size();
        size_t stop = end;
        if (stop > start && header[stop - 1] == '\r')
            --stop;
        lines.emplace_back(header, start, stop - start);
        start = end + 1;
    }
    return lines;
}

TMailMsg MailRecordFromHeader(TMyMessage& parse, const std::vector<std::string>& headerLines,
                              int32_t acntNo, const std::u16string& uid, bool sizeKnown,
                              int64_t size) {
    parse.LoadHeaders(headerLines);
    TMailMsg msg;
    msg.NotDownloaded = true;
    msg.From = FromText(parse);
    msg.Subj = parse.Subject;
    msg.Date = DateTimeToText(parse.Date);
    // Sizes past 2 GiB are shown as the largest the text form holds.
    msg.Size = sizeKnown ? SizeToText(static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)))
                         : u"0 B";
    msg.Attach = IsMultipartMixed(parse.ContentType);
    msg.Acnt = acntNo;
    msg.UID = uid;
    msg.isRSS = false;
    return msg;
}
