#include "config/AccountListOrder.h"

#include <QCollator>
#include <algorithm>

namespace {

struct SortEntry {
    QString key;
    int position;
};

void AppendGroup(const TAcnts& table, uint8_t type, const QCollator& collator,
                 std::vector<TAccountListItem>& items) {
    std::vector<SortEntry> entries;
    for (size_t i = 0; i < table.size(); ++i) {
        const TAcnt& a = table[i];
        if (a.AcntType != type)
            continue;
        QString shown = QString::fromStdU16String(a.AcntName);
        if (type == 0)
            shown += QStringLiteral(" <") + QString::fromStdU16String(a.Addr) + u'>';
        entries.push_back({shown + u' ' + QString::number(i), static_cast<int>(i)});
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const SortEntry& x, const SortEntry& y) {
        return collator.compare(x.key, y.key) < 0;
    });
    for (const SortEntry& e : entries) {
        const TAcnt& a = table[static_cast<size_t>(e.position)];
        QString caption = u' ' + QString::fromStdU16String(a.AcntName);
        if (type == 0)
            caption += QStringLiteral(" <") + QString::fromStdU16String(a.Addr) + u'>';
        items.push_back({caption, type == 0 ? 0 : 1, e.position, a.AcntNo});
    }
}

} // namespace

std::vector<TAccountListItem> AccountListItems(const TAcnts& table, const QLocale& locale) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::vector<TAccountListItem> items;
    AppendGroup(table, 0, collator, items);
    AppendGroup(table, 1, collator, items);
    return items;
}
