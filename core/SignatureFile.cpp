#include "core/SignatureFile.h"

#include "core/AccountKeys.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/IniFileWException.h"
#include "core/IniText.h"
#include "core/ReplaceFile.h"

#include <fstream>
#include <iterator>
#include <system_error>

std::vector<std::u16string> SignatureLinesFromBytes(std::string_view bytes) {
    const std::u16string text = DecodeIniBytes(bytes).Text;
    std::vector<std::u16string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.emplace_back(text, pos, end - pos);
        if (end < text.size() && text[end] == u'\r')
            ++end;
        if (end < text.size() && text[end] == u'\n')
            ++end;
        pos = end;
    }
    return lines;
}

std::optional<std::vector<std::u16string>> ReadSignatureLines(int32_t acntNo) {
    const std::u16string fileName = SignatureFileName(acntNo);
    if (!FileExistsW(fileName))
        return std::nullopt;
    std::ifstream in(WideToUtf8(fileName), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return SignatureLinesFromBytes(bytes);
}

void WriteSignatureLines(int32_t acntNo, const std::vector<std::u16string>& lines) {
    const std::u16string fileName = SignatureFileName(acntNo);
    std::u16string text;
    for (const std::u16string& line : lines)
        text += line + u"\r\n";
    EnsureUserDataDir(); // when it fails, the write below reports it
    try {
        ReplaceFileContents(WideToUtf8(fileName), EncodeIniUtf16Le(text), TFileAccess::OwnerOnly);
    } catch (const std::system_error&) {
        throw EIniFileWException(fileName);
    }
}
