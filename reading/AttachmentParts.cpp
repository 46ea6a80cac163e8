/*
 * Turns a loaded message's parts into the rows of the attachment list, and finds a row's part
 * again in a message that may have been restructured since. Both use the same attachment test, so
 * the row order that FindAttachmentPart falls back on is the order AttachmentRows listed.
 */
#include "reading/AttachmentParts.h"

#include <limits>

namespace {

bool IsAttachment(const TMimePart& part) {
    return part.Kind == TMimePartKind::File && part.DispositionType == "attachment";
}

} // namespace

std::vector<TAttachmentRow> AttachmentRows(const TMimeMessage& message) {
    std::vector<TAttachmentRow> rows;
    const auto& parts = message.Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!IsAttachment(parts[i]))
            continue;
        TAttachmentRow row;
        row.PartIndex = static_cast<int>(i);
        row.FileName = parts[i].FileName;
        const size_t size = parts[i].Content.size();
        // Sizes above INT32_MAX are clamped rather than cast, so a 3 GiB part shows as 2147483647
        // instead of wrapping to a negative number.
        row.Size = size > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(size);
        rows.push_back(std::move(row));
    }
    return rows;
}

const TMimePart* FindAttachmentPart(const TMimeMessage& message, int partIndex, int rowIndex,
                                    const std::u16string& fileName) {
    // The remembered part index is tried first, and it counts only while it still names an
    // attachment of the same name.
    const TMimePart* part = message.Part(partIndex);
    if (part && IsAttachment(*part) && part->FileName == fileName)
        return part;
    // The fallback rebuilds the rows and takes the one at the row's place among the attachments.
    // This is needed after every part has shifted by one place.
    const std::vector<TAttachmentRow> rows = AttachmentRows(message);
    if (rowIndex >= 0 && rowIndex < static_cast<int>(rows.size()) &&
        rows[static_cast<size_t>(rowIndex)].FileName == fileName)
        return message.Part(rows[static_cast<size_t>(rowIndex)].PartIndex);
    return nullptr;
}
