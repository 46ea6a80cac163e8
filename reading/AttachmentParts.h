#pragma once
// The attached files of a loaded message as the attachment list shows them,
// and finding a listed file again in the message as it is stored now. Plain
// functions, any thread.

#include "message/MimeMessage.h"

#include <cstdint>
#include <string>
#include <vector>

struct TAttachmentRow {
    int PartIndex = -1;      // index in TMimeMessage::Parts
    std::u16string FileName; // as the MIME reader gives it, in wide text
    int32_t Size = 0;        // bytes of the decoded content
};

// Every file part whose disposition type is "attachment", in part order.
// Inline parts and parts without a disposition are not attachments.
std::vector<TAttachmentRow> AttachmentRows(const TMimeMessage& message);

// The part a list row names, in the message reloaded from its file. The row's
// part index is trusted only while it still names an attachment of the same
// name: storing a downloaded picture wraps the message into a new container,
// which moves every part one place on. Then the attachment at the row's place
// among the attachments is taken, again only under the same name. nullptr
// when neither matches.
const TMimePart* FindAttachmentPart(const TMimeMessage& message, int partIndex, int rowIndex,
                                    const std::u16string& fileName);
