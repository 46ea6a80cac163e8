#pragma once
// What the reply button decides before anything is sent, without the
// window: the three checks in their order and the account a reply goes out
// through. Plain data; any thread.

#include "core/Account.h"
#include "message/MyMsgAddresses.h"

#include <cstdint>
#include <string>

enum class TReplyCheck {
    Send,
    EmptyText, // message 23
    NoSender,  // message 24
    NoAccount, // message 16
};

// The first check that fails: the reply box's text holds nothing but spaces
// and control characters; the answered message has no sender, that is, its
// From field gave no mailbox with an address (answeredFrom is what the reply
// would go to, message/AnsweredSender.h); no account of the table has the
// number the message came in through.
TReplyCheck CheckReply(const std::u16string& text, const TMyMsgAddresses& answeredFrom,
                       int32_t acntNo, const TAcnts& accounts);

// The number of the message that tells the user of a failed check; 0 for Send.
int ReplyCheckMessage(TReplyCheck check);

// The position of the account numbered acntNo in the table; -1 when none.
int32_t AccountPosition(const TAcnts& accounts, int32_t acntNo);
