#pragma once
// Paints the rows of the message list. A header row shows its account in
// large bold type; a message row shows its picture, subject, sender, date,
// size and (for a feed item) the beginning of its text, on a background that
// alternates by row position, header rows included. Main thread only.

#include "core/Account.h"
#include "reading/MsgListRows.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QFontMetrics;

// `text` as drawn within `limit`: unchanged while its width + 56 stays within
// the limit; otherwise cut at the end with "..." appended, as many characters
// dropped as it takes to fit, down to "..." alone. A character made of two
// UTF-16 units is dropped whole.
QString ShortenedText(const QString& text, int limit, const QFontMetrics& metrics);

// One text of a row: what is drawn, in which font, and the top left corner
// of its line in the row.
struct TRowText {
    QString Text;
    QPoint At;
    QFont Font;
    int Width = 0;
};

// Everything a message row draws, in row coordinates.
struct TMessageRowLayout {
    TRowText Date;
    TRowText Subj;
    TRowText Size;
    TRowText From;
    TRowText BodyPreview;
    int Image = 0;
    QPoint ImageAt;
};

class TMsgListDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 48;

    TMsgListDelegate(const TMsgListRows& rows, const TAcnts& accounts, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the texts of the entry's row go in a row `rowWidth` wide.
    TMessageRowLayout LayoutMessageRow(const TMailMsg& entry, int rowWidth) const;
    // The account line of a header row and its place; empty text when the
    // position is outside the account table.
    TRowText LayoutHeaderRow(uint32_t tag) const;

private:
    void PaintMessageRow(QPainter& p, const QRect& row, const TMailMsg& entry) const;

    const TMsgListRows& rows_;
    const TAcnts& accounts_;
    QFont regular_; // 8 pt
    QFont bold_;    // 8 pt bold
    QFont small_;   // 7 pt
    QFont italic_;  // 8 pt italic
    QFont header_;  // 16 pt bold
    QList<QPixmap> messageImages_;
};
