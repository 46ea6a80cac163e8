/*
 * Turns a mail list entry or a loaded header into labelled rows, leaving out empty values. It also
 * gives the header panel's height for a number of rows.
 */
#include "reading/HeaderRows.h"

#include "online/DateText.h"

std::vector<THeaderRow> PreviewRows(const TMailMsg& entry) {
    std::vector<THeaderRow> rows;
    if (!entry.From.empty())
        rows.push_back({u"From", entry.From});
    if (!entry.Date.empty())
        rows.push_back({u"Date", entry.Date});
    return rows;
}

std::vector<THeaderRow> MessageRows(const TMyMessage& header) {
    std::vector<THeaderRow> rows;
    const auto add = [&rows](const char16_t* key, std::u16string value) {
        if (!value.empty())
            rows.push_back({key, std::move(value)});
    };
    add(u"From", header.From.DisplayText());
    add(u"To", header.To.DisplayText());
    add(u"Copy", header.Cc.DisplayText());
    // A date of 0 means there is none, and no text is made for it.
    if (header.Date != 0)
        add(u"Date", DateTimeToText(header.Date));
    add(u"Org", header.Organization);
    return rows;
}

int PreviewPanelHeight(int rows) {
    // For example, two rows give 40 + 32 = 72.
    return 40 + 16 * rows;
}

int HeaderPanelHeight(int rows, bool attachments) {
    // With attachments the height is 115 whatever the row count. Without them, three rows give 83.
    return attachments ? 115 : 35 + 16 * rows;
}
