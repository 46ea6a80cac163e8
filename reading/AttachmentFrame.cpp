/*
 * Draws the attachment frame once as a whole rounded outline and cuts the four strips out of that
 * one picture. The strip sizes follow the border widths kTop, kSide and kBottom, which
 * AttachmentFrameInside also uses for the list's rectangle.
 */
#include "reading/AttachmentFrame.h"

#include "ui/SkinPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kTop = 2;
constexpr int kSide = 1;
constexpr int kBottom = 1;

// The whole outline in one picture; the strips are cut from it so that the
// corners join exactly.
QPixmap WholeFrame(QSize size, qreal r) {
    QPixmap pm(QSize(qRound(size.width() * r), qRound(size.height() * r)));
    pm.setDevicePixelRatio(r);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset centres the 1-pixel pen on the pixel rows, so the antialiased outline
    // stays sharp.
    const QRectF outline(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    p.setPen(QPen(QColor(160, 170, 185), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(outline, 2, 2);
    // The same soft inner edge as the program's edit frames.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(225, 228, 233));
    p.drawLine(QPointF(2, 1), QPointF(size.width() - 3, 1));
    return pm;
}

QPixmap Piece(const QPixmap& whole, QRect rect, qreal r) {
    // Logical coordinates are scaled to device pixels. At ratio 2, a top strip 200 wide and 2 high
    // is copied as 400 by 4 pixels.
    QPixmap piece = whole.copy(QRect(qRound(rect.x() * r), qRound(rect.y() * r),
                                     qRound(rect.width() * r), qRound(rect.height() * r)));
    piece.setDevicePixelRatio(r);
    return piece;
}

} // namespace

QRect AttachmentFrameInside(QSize size) {
    // For a 204 by 100 frame the list gets x 1, y 2, width 202 and height 97.
    return QRect(kSide, kTop, size.width() - 2 * kSide, size.height() - kTop - kBottom);
}

TAttachmentFramePictures AttachmentFrame(QSize size, qreal dpr) {
    const qreal r = Skin::PixelRatio(dpr);
    const QPixmap whole = WholeFrame(size, r);
    const QRect inside = AttachmentFrameInside(size);
    TAttachmentFramePictures out;
    out.Top = Piece(whole, QRect(0, 0, size.width(), kTop), r);
    out.Left = Piece(whole, QRect(0, kTop, kSide, inside.height()), r);
    out.Right = Piece(whole, QRect(size.width() - kSide, kTop, kSide, inside.height()), r);
    out.Bottom = Piece(whole, QRect(0, size.height() - kBottom, size.width(), kBottom), r);
    return out;
}
