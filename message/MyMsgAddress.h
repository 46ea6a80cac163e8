#pragma once
// One mailbox of an address list.

#include <string>

struct TMyMsgAddress {
    std::u16string Name;    // display name without quotes; may be empty
    std::u16string Address; // the text around the "@"; may be empty
    // Name + " <" + Address + ">" when both are present, else whichever is.
    std::u16string Display;
};

TMyMsgAddress MakeMsgAddress(std::u16string name, std::u16string address);
