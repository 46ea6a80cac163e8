/*
 * A one-column model that reads each row's tag straight from the form's TMsgListRows on every
 * request and keeps no copy. Only Rebuild tells the view that rows changed.
 */
#include "reading/MsgListModel.h"

TMsgListModel::TMsgListModel(const TMsgListRows& rows, const TAcnts& accounts, QObject* parent)
    : QAbstractListModel(parent), rows_(rows), accounts_(accounts) {}

int TMsgListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.Rows().size());
}

QVariant TMsgListModel::data(const QModelIndex& index, int role) const {
    // A row past Rows() gives an empty value instead of reading past the vector.
    if (!index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= rows_.Rows().size())
        return {};
    const uint32_t tag = rows_.Rows()[static_cast<size_t>(index.row())];
    switch (role) {
    case TagRole:
        return QVariant::fromValue(tag);
    case Qt::DisplayRole:
        if (const TMailMsg* entry = rows_.EntryOf(tag))
            return QString::fromStdU16String(entry->Subj);
        // A header's account position is tag − AccountRowBase, so AccountRowBase + 2 names
        // accounts_[2]; a position past the table gives empty text.
        if (!IsMessageRow(tag) && tag - AccountRowBase < accounts_.size())
            return QString::fromStdU16String(AccountRowText(accounts_[tag - AccountRowBase]));
        return QString();
    default:
        return {};
    }
}

Qt::ItemFlags TMsgListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TMsgListModel::Rebuild(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
}
