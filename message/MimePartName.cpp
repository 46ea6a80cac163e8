#include "message/MimePartName.h"

#include "core/CodePage.h"
#include "message/EncodedWords.h"
#include "message/MimeHeaderParameter.h"

namespace {

std::string ParameterText(const TMimeHeaderParameter& p) {
    if (!p.Charset)
        return DecodeEncodedWords(p.Value);
    std::u16string wide;
    if (p.Charset->empty() || !CharsetToWide(p.Value, *p.Charset, wide))
        return p.Value;
    return WideToAnsi(wide);
}

} // namespace

std::string PartFileName(std::string_view rawDisposition, std::string_view rawContentType) {
    if (auto p = FindHeaderParameter(rawDisposition, "filename"))
        return ParameterText(*p);
    return PartName(rawContentType);
}

std::string PartName(std::string_view rawContentType) {
    if (auto p = FindHeaderParameter(rawContentType, "name"))
        return ParameterText(*p);
    return std::string();
}
