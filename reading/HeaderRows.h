#pragma once
// The header rows of a viewer: which rows are shown, in which order, and the
// height of the header panel. Plain data; the labels are keys of the
// language section "MsgHead". Any thread.

#include "message/MyMessage.h"
#include "online/MailMsg.h"

#include <string>
#include <vector>

struct THeaderRow {
    // "From", "To", "Copy", "Date" or "Org".
    std::u16string LabelKey;
    std::u16string Value;

    bool operator==(const THeaderRow&) const = default;
};

constexpr int MaxHeaderRows = 5;

// While the message is fetched: the stored sender and date, where not empty.
std::vector<THeaderRow> PreviewRows(const TMailMsg& entry);
// From the loaded header: sender, recipients, copies, the date (when there
// is one, in the user's date and time format) and the organisation, each
// where not empty.
std::vector<THeaderRow> MessageRows(const TMyMessage& header);

// 40 + 16 per row while previewing.
int PreviewPanelHeight(int rows);
// 35 + 16 per row, or 115 when the attachment list is shown.
int HeaderPanelHeight(int rows, bool attachments);
