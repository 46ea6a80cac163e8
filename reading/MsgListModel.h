#pragma once
// The message list's rows as a Qt model: one column, one item per row of
// TMsgListRows, its tag under TagRole. The view asks only for the rows it
// shows, so ten thousand rows cost no more than a few. Main thread only.

#include "core/Account.h"
#include "reading/MsgListRows.h"

#include <QAbstractListModel>
#include <functional>

class TMsgListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TagRole = Qt::UserRole };

    TMsgListModel(const TMsgListRows& rows, const TAcnts& accounts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the subject of a message row, the account's line of a
    // header row; TagRole: the row's tag (unsigned).
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Runs `change` of the rows between the model's reset notices: the view
    // drops its selection and its current row, as a rebuilt list has neither.
    void Rebuild(const std::function<void()>& change);

private:
    const TMsgListRows& rows_;
    const TAcnts& accounts_;
};
