#include "reading/QuickReply.h"

namespace {

bool Blank(const std::u16string& text) {
    for (char16_t c : text)
        if (c > u' ')
            return false;
    return true;
}

} // namespace

TReplyCheck CheckReply(const std::u16string& text, const std::u16string& answeredFrom,
                       int32_t acntNo, const TAcnts& accounts) {
    if (Blank(text))
        return TReplyCheck::EmptyText;
    if (answeredFrom.empty())
        return TReplyCheck::NoSender;
    if (AccountPosition(accounts, acntNo) < 0)
        return TReplyCheck::NoAccount;
    return TReplyCheck::Send;
}

int ReplyCheckMessage(TReplyCheck check) {
    switch (check) {
    case TReplyCheck::EmptyText:
        return 23;
    case TReplyCheck::NoSender:
        return 24;
    case TReplyCheck::NoAccount:
        return 16;
    case TReplyCheck::Send:
        break;
    }
    return 0;
}

int32_t AccountPosition(const TAcnts& accounts, int32_t acntNo) {
    for (size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].AcntNo == acntNo)
            return static_cast<int32_t>(i);
    return -1;
}
