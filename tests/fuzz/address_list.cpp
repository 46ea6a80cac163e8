// Address lists of any text: every entry read has a name or an address, and
// its display is built from them; an address field's bytes are read as UTF-8
// or the code page, and every address has its bytes for the wire (IDNA of
// any domain included), an ASCII one unchanged.
#include "core/CodePage.h"
#include "message/MailboxText.h"
#include "message/MyMsgAddresses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetCodePage("WINDOWS-1252");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TMyMsgAddresses list;
    list.AddList(AnsiToWide(bytes));
    list.AddList(Utf8ToWide(bytes));
    list.AddList(AddressFieldToWide(bytes));
    for (int i = 0; i < list.Count(); ++i) {
        const TMyMsgAddress a = list.Items(i);
        if (a.Display.empty() || (a.Name.empty() && a.Address.empty()))
            abort();
        if (!a.Name.empty() && !a.Address.empty() && a.Display != a.Name + u" <" + a.Address + u">")
            abort();
        const std::string wire = MailboxBytes(a.Address);
        const std::string utf8 = WideToUtf8(a.Address);
        if (IsAsciiText(utf8) && wire != utf8)
            abort();
    }
    (void)list.DisplayText();
    return 0;
}
