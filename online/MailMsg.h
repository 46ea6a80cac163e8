#pragma once
// One received message or feed item as the incoming store records it and as
// it travels between the worker, the message list and the viewer.

#include <cstdint>
#include <string>
#include <vector>

struct TMailMsg {
    // Set by the message list when it reads a record; writers leave it alone.
    bool NotDownloaded = false;
    std::u16string From;
    std::u16string Subj;
    std::u16string Date;
    std::u16string Size;
    bool Attach = false;
    // The record's number in Headers.dat and the name of its message file.
    int32_t Number = 0;
    // AcntNo of the account (a number, not a position in AccountTable).
    int32_t Acnt = 0;
    std::u16string UID;
    std::u16string BodyPreview;
    bool isRSS = false;
    // The IMAP mailbox the message lies in (key "Mailbox"); empty for POP3
    // and feeds. The store lives for one run, so the key changes nothing
    // that persists.
    std::u16string Mailbox;

    bool operator==(const TMailMsg&) const = default;
};

using TMailMsgs = std::vector<TMailMsg>;
