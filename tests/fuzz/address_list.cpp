// Address lists of any text: every entry read has a name or an address, and
// its display is built from them.
#include "core/CodePage.h"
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
    for (int i = 0; i < list.Count(); ++i) {
        const TMyMsgAddress a = list.Items(i);
        if (a.Display.empty() || (a.Name.empty() && a.Address.empty()))
            abort();
        if (!a.Name.empty() && !a.Address.empty() && a.Display != a.Name + u" <" + a.Address + u">")
            abort();
    }
    (void)list.DisplayText();
    return 0;
}
