/*
 * Chooses the body texts and attached pictures from a TMimeMessage's flat part list, where each
 * part names its container by the index in ParentPart. BodyTexts walks the parts in order and
 * keeps HTML parts and the plain parts that are not an HTML part's alternative, decoding each with
 * DecodeBodyText; it falls back to the message's own body when it keeps none. AttachedPictureParts
 * gives indexes into Parts() of image attachments that sit outside multipart/related.
 */
#include "reading/MessageBody.h"

#include "reading/BodyCharset.h"

namespace {

// Reserves one byte per line beyond the separators needed: {"a","bc"} reserves 5 and builds
// "a\nbc"; no lines give an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& l : lines)
        size += l.size() + 1;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

bool HasHtmlPart(const std::vector<TMimePart>& parts) {
    for (const TMimePart& p : parts)
        if (p.ContentType == "text/html")
            return true;
    return false;
}

bool HasHtmlPartIn(const std::vector<TMimePart>& parts, int parent) {
    for (const TMimePart& p : parts)
        if (p.ParentPart == parent && p.ContentType == "text/html")
            return true;
    return false;
}

bool ShowPlain(const TMimeMessage& message, const TMimePart& part) {
    const std::vector<TMimePart>& parts = message.Parts();
    if (message.ContentType() == "multipart/alternative" && HasHtmlPart(parts))
        return false;
    // A part without a container (Part gives null) is decided by the message-level test alone.
    const TMimePart* parent = message.Part(part.ParentPart);
    return !(parent && parent->ContentType == "multipart/alternative" &&
             HasHtmlPartIn(parts, part.ParentPart));
}

} // namespace

std::vector<TBodyText> BodyTexts(const TMimeMessage& message) {
    std::vector<TBodyText> texts;
    for (const TMimePart& part : message.Parts()) {
        if (part.Kind != TMimePartKind::Text)
            continue;
        const bool html = part.ContentType == "text/html";
        // Text parts of other subtypes are never shown.
        if (!html && !(part.ContentType == "text/plain" && ShowPlain(message, part)))
            continue;
        texts.push_back(
            {html, DecodeBodyText(JoinLines(part.Lines), part.CharSet, message.CharSet())});
    }
    // Only when no part was kept; the message's own body has no part charset, so only the
    // message's charset applies.
    if (texts.empty() &&
        (message.ContentType() == "text/plain" || message.ContentType() == "text/html"))
        texts.push_back({message.ContentType() == "text/html",
                         DecodeBodyText(JoinLines(message.Body()), {}, message.CharSet())});
    return texts;
}

std::vector<int> AttachedPictureParts(const TMimeMessage& message) {
    std::vector<int> pictures;
    const std::vector<TMimePart>& parts = message.Parts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TMimePart& part = parts[i];
        // "image/" may occur anywhere in the type, not only at its start.
        if (part.Kind != TMimePartKind::File || part.DispositionType != "attachment" ||
            part.ContentType.find("image/") == std::string::npos)
            continue;
        const TMimePart* parent = message.Part(part.ParentPart);
        // A part without a container is judged by the message's own type.
        const std::string& container = parent ? parent->ContentType : message.ContentType();
        if (container != "multipart/related")
            pictures.push_back(static_cast<int>(i));
    }
    return pictures;
}
