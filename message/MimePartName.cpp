/*
 * Finds a part's display name in raw header values: the disposition's filename first, else the
 * content type's name, each turned into UTF-16 by ParameterText.
 */
#include "message/MimePartName.h"

#include "core/CodePage.h"
#include "message/EncodedWords.h"
#include "message/MimeHeaderParameter.h"

namespace {

std::u16string ParameterText(const TMimeHeaderParameter& p) {
    // No charset means a plain or quoted value, which may still hold encoded words.
    if (!p.Charset)
        return DecodeEncodedWords(p.Value);
    return DeclaredCharsetToWide(p.Value, *p.Charset);
}

} // namespace

std::u16string PartFileName(std::string_view rawDisposition, std::string_view rawContentType) {
    if (auto p = FindHeaderParameter(rawDisposition, "filename"))
        return ParameterText(*p);
    return PartName(rawContentType);
}

std::u16string PartName(std::string_view rawContentType) {
    if (auto p = FindHeaderParameter(rawContentType, "name"))
        return ParameterText(*p);
    return std::u16string();
}
