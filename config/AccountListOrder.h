#pragma once
// The order and captions of the settings window's account list: mail
// accounts first, then feeds, each group sorted by its shown text ignoring
// case in the user's locale; accounts with the same text keep the order of
// the text of their positions ("10" before "2").

#include "core/Account.h"

#include <QLocale>
#include <QString>
#include <vector>

struct TAccountListItem {
    QString Caption; // one leading space, then the name (and address)
    int ImageIndex;  // 0 mail account, 1 RSS feed
    int Position;    // the entry's position in the table
    int32_t AcntNo;

    bool operator==(const TAccountListItem&) const = default;
};

std::vector<TAccountListItem> AccountListItems(const TAcnts& table,
                                               const QLocale& locale = QLocale());
