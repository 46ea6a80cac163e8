#include "reading/QuickReply.h"

namespace {

bool Blank(const std::u16string& text) {
    for (char16_t c : text)
        if (c > u' ')
            return false;
    return true;
}

bool HasAddress(const TMyMsgAddresses& mailboxes) {
    for (const TMyMsgAddress& a : mailboxes.Entries)
        if (!a.Address.empty())
            return true;
    return false;
}

} // namespace

TReplyCheck CheckReply(const std::u16string& text, const TMyMsgAddresses& answeredFrom,
                       int32_t acntNo, const TAcnts& accounts) {
    if (Blank(text))
        return TReplyCheck::EmptyText;
    // The displayed sender is no measure: an empty group or a From GMime
    // can't take apart shows as text but leaves the reply no one to go to.
    if (!HasAddress(answeredFrom))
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
