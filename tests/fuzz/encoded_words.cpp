// Both decoders of encoded words, and the JIS conversion, on any bytes.
// Decoding gives no more characters than a one-byte code page gives bytes,
// which keeps the in-place rewriting of DecodeEncodedWords cheap; checked
// here too.
#include "core/CodePage.h"
#include "message/EncodedWords.h"
#include "message/HeaderWords.h"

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
    const std::u16string decoded = DecodeEncodedWords(bytes);
    if (decoded.size() > bytes.size() || decoded.find(u'\0') != std::u16string::npos)
        abort();
    if (JisToShiftJis(bytes).size() > bytes.size())
        abort();

    const std::u16string header = DecodeHeaderWords(AnsiToWide(bytes));
    // A text the writer turns into a word comes back from the reader as it was.
    bool encoded = false;
    for (char16_t c : header)
        encoded = encoded || c >= 128 || c == u'\r' || c == u'\n';
    if (encoded && DecodeHeaderWords(AnsiToWide(EncodeHeaderText(header))) != header)
        abort();
    return 0;
}
