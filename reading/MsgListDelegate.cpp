#include "reading/MsgListDelegate.h"

#include "reading/ListPictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <vector>

namespace {

// Point sizes as the program's other windows set them, in pixels at 96 dpi
// (8 pt is 11 pixels), so every window's text has the same size.
QFont ListFont(int pixels, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

constexpr int TextLeft = 48;
constexpr int TextMargin = 56; // 48 of the text's left edge and 8 of gap

TRowText Text(const QString& text, const QFont& font, QPoint at) {
    TRowText t{text, at, font, 0};
    t.Width = QFontMetrics(font).horizontalAdvance(text);
    return t;
}

} // namespace

QString ShortenedText(const QString& text, int limit, const QFontMetrics& metrics) {
    auto fits = [&](const QString& s) {
        return metrics.horizontalAdvance(s) + TextMargin <= limit;
    };
    if (fits(text))
        return text;
    // The places the text may be cut, never inside a surrogate pair; the
    // whole text is not one of them, as at least one character goes.
    std::vector<qsizetype> cuts;
    cuts.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == 0 || !text.at(i).isLowSurrogate() || !text.at(i - 1).isHighSurrogate())
            cuts.push_back(i);
    }
    const QString dots = QStringLiteral("...");
    if (cuts.empty())
        return dots;
    auto cutAt = [&](size_t c) { return text.left(cuts[c]) + dots; };
    // Dropping a character never makes the text wider, so the longest cut
    // that fits is found by halving instead of by dropping one at a time,
    // which would measure a long subject thousands of times per paint.
    size_t lo = 0;
    size_t hi = cuts.size() - 1;
    if (fits(cutAt(hi)))
        return cutAt(hi);
    while (lo + 1 < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(cutAt(mid)))
            lo = mid;
        else
            hi = mid;
    }
    return cutAt(lo);
}

TMsgListDelegate::TMsgListDelegate(const TMsgListRows& rows, const TAcnts& accounts,
                                   QObject* parent)
    : QAbstractItemDelegate(parent), rows_(rows), accounts_(accounts), regular_(ListFont(11)),
      bold_(ListFont(11, true)), small_(ListFont(9)), italic_(ListFont(11, false, true)),
      header_(ListFont(21, true)) {
    for (int i = 0; i < 3; ++i)
        messageImages_.append(MessageImage(i));
}

QSize TMsgListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), RowHeight};
}

TMessageRowLayout TMsgListDelegate::LayoutMessageRow(const TMailMsg& entry, int rowWidth) const {
    TMessageRowLayout l;
    const QString date = QString::fromStdU16String(entry.Date);
    const int dateWidth = QFontMetrics(regular_).horizontalAdvance(date);
    const int dateEdge = rowWidth - dateWidth - 4;
    l.Date = Text(date, regular_, {dateEdge, 2});
    l.Subj =
        Text(ShortenedText(QString::fromStdU16String(entry.Subj), dateEdge, QFontMetrics(bold_)),
             bold_, {TextLeft, 2});
    const QString size = QString::fromStdU16String(entry.Size);
    l.Size =
        Text(size, regular_, {rowWidth - QFontMetrics(regular_).horizontalAdvance(size) - 4, 31});
    l.From = Text(QString::fromStdU16String(entry.From), small_, {TextLeft, 17});
    l.BodyPreview = Text(ShortenedText(QString::fromStdU16String(entry.BodyPreview), rowWidth - 68,
                                       QFontMetrics(italic_)),
                         italic_, {TextLeft, 31});
    l.Image = MessageImageIndex(entry);
    l.ImageAt = {8, 1};
    return l;
}

TRowText TMsgListDelegate::LayoutHeaderRow(uint32_t tag) const {
    const uint32_t position = tag - AccountRowBase;
    if (IsMessageRow(tag) || position >= accounts_.size())
        return TRowText{QString(), {16, 10}, header_, 0};
    return Text(QString::fromStdU16String(AccountRowText(accounts_[position])), header_, {16, 10});
}

void TMsgListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.Rows().size())
        return;
    const uint32_t tag = rows_.Rows()[static_cast<size_t>(index.row())];
    const QRect& row = option.rect;
    // The view's backing store is already the off-screen picture the row is
    // composed in, so the row is painted in place.
    painter->save();
    painter->setClipRect(row);
    const QColor background =
        (option.state & QStyle::State_Selected)
            ? option.palette.color(QPalette::Active, QPalette::Highlight)
            : QColor::fromRgb(static_cast<QRgb>(0xFF000000u | RowBackground(index.row())));
    painter->fillRect(row, background);
    painter->setPen(Qt::black);
    if (const TMailMsg* entry = rows_.EntryOf(tag)) {
        PaintMessageRow(*painter, row, *entry);
    } else if (!IsMessageRow(tag)) {
        const TRowText header = LayoutHeaderRow(tag);
        if (!header.Text.isEmpty()) {
            painter->setFont(header.Font);
            painter->drawText(row.topLeft() + header.At +
                                  QPoint(0, QFontMetrics(header.Font).ascent()),
                              header.Text);
        }
    }
    painter->restore();
}

void TMsgListDelegate::PaintMessageRow(QPainter& p, const QRect& row, const TMailMsg& entry) const {
    const TMessageRowLayout l = LayoutMessageRow(entry, row.width());
    for (const TRowText* t : {&l.Date, &l.Subj, &l.Size, &l.From, &l.BodyPreview}) {
        if (t->Text.isEmpty())
            continue;
        p.setFont(t->Font);
        p.drawText(row.topLeft() + t->At + QPoint(0, QFontMetrics(t->Font).ascent()), t->Text);
    }
    p.drawPixmap(row.topLeft() + l.ImageAt, messageImages_[l.Image]);
}
