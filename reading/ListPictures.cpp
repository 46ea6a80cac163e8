/*
 * Paints the message list's pictures with QPainter onto canvases from Skin::Canvas at the
 * requested pixel ratio, in logical pixels. Two envelope helpers are shared by the row pictures
 * and the two big button faces, so a row and the button that acts on it show the same envelope.
 * MsgListDecor paints the whole window face in window coordinates, shifted so that only `piece`
 * falls on its canvas. Button faces change with `look`, and the pressed look also moves the
 * symbol.
 */
#include "reading/ListPictures.h"

#include "ui/SkinPictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// The outline colour of both envelope helpers, so the closed and the open envelope share one edge.
const QColor EnvelopeEdge(45, 82, 130);

// The envelope's body with the flap folded down (closed).
void ClosedEnvelope(QPainter& p, const QRectF& r) {
    p.setPen(QPen(EnvelopeEdge, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(222, 232, 246));
    p.setBrush(g);
    p.drawRoundedRect(r, 2, 2);
    QPainterPath flap;
    flap.moveTo(r.left() + 1, r.top() + 1);
    // The flap's tip sits 58% of the height below the top: for the row picture (top 12.5, height
    // 19) that is at y 23.5.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - 1, r.top() + 1);
    p.setBrush(QColor(236, 242, 250));
    p.drawPath(flap);
}

// The envelope with its flap raised and the letter showing.
void OpenEnvelope(QPainter& p, const QRectF& r) {
    p.setPen(QPen(EnvelopeEdge, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath back;
    back.moveTo(r.left(), r.top());
    // The raised flap reaches above `r` by 55% of its height and is drawn first, so the letter and
    // the pocket cover its base; for the row picture (top 18.5, height 17) its apex is at y 9.15,
    // inside the 40-high canvas.
    back.lineTo(r.center().x(), r.top() - r.height() * 0.55);
    back.lineTo(r.right(), r.top());
    back.closeSubpath();
    p.setBrush(QColor(214, 225, 240));
    p.drawPath(back);
    // The letter, pulled half out.
    const QRectF sheet(r.left() + 3.5, r.top() - r.height() * 0.35, r.width() - 7,
                       r.height() * 0.8);
    p.setPen(QPen(QColor(150, 160, 175), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(170, 185, 205), 1));
    for (int i = 0; i < 3; ++i) {
        const qreal y = sheet.top() + 3.5 + i * 3;
        p.drawLine(QPointF(sheet.left() + 2.5, y), QPointF(sheet.right() - 2.5 - i * 2, y));
    }
    // The front pocket over the letter.
    p.setPen(QPen(EnvelopeEdge, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath front;
    front.moveTo(r.left(), r.top());
    // The pocket's V reaches half the height and is drawn last, hiding the lower part of the
    // letter, which ends inside `r` (18.5 + 17 * 0.45 = 26.15 for the row picture).
    front.lineTo(r.center().x(), r.top() + r.height() * 0.5);
    front.lineTo(r.right(), r.top());
    front.lineTo(r.right(), r.bottom());
    front.lineTo(r.left(), r.bottom());
    front.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(245, 248, 253));
    g.setColorAt(1, QColor(222, 232, 246));
    p.setBrush(g);
    p.drawPath(front);
}

void FeedSymbol(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(190, 90, 10), 1));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(252, 168, 66));
    g.setColorAt(1, QColor(222, 100, 18));
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // Sizes come from a 16-unit grid scaled to the width: for 23 wide, u is about 1.44. Qt
    // measures arc angles in sixteenths of a degree, so 90 * 16 is the quarter circle from 3
    // o'clock to 12 o'clock around the dot.
    const qreal u = r.width() / 16.0;
    const QPointF o(r.left() + 4.6 * u, r.bottom() - 4.4 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(o, 1.6 * u, 1.6 * u);
    p.setPen(QPen(Qt::white, 1.9 * u, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (qreal radius : {5.6 * u, 9.6 * u})
        p.drawArc(QRectF(o.x() - radius, o.y() - radius, 2 * radius, 2 * radius), 0, 90 * 16);
}

} // namespace

QPixmap MessageImage(int index, qreal dpr) {
    QPixmap pm = Skin::Canvas(QSize(32, 40), dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Any index other than 0 and 1, negative ones included, gives the feed symbol.
    switch (index) {
    case 0:
        ClosedEnvelope(p, QRectF(2.5, 12.5, 27, 19));
        // The mark of a message nobody has read yet.
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(232, 120, 30));
        p.drawEllipse(QRectF(21.5, 7.5, 9, 9));
        break;
    case 1:
        OpenEnvelope(p, QRectF(2.5, 18.5, 27, 17));
        break;
    default:
        FeedSymbol(p, QRectF(4.5, 8.5, 23, 23));
        break;
    }
    return pm;
}

QPixmap MsgListDecor(QSize windowSize, QRect piece, qreal dpr) {
    QPixmap pm = Skin::Canvas(piece.size(), dpr);
    QPainter p(&pm);
    // With the shift, window coordinates apply: for a piece starting at (0, 300), window row 300
    // becomes the canvas's first row.
    p.translate(-piece.topLeft());
    p.drawPixmap(0, 0, Skin::WindowBackground(windowSize, Skin::FaceColor, Skin::PixelRatio(dpr)));
    const int w = windowSize.width();
    const int h = windowSize.height();
    // The band the two buttons sit on, under the title strip.
    const QRect band(1, Skin::CaptionHeight, w - 2, 86 - Skin::CaptionHeight - 6);
    QLinearGradient g(0, band.top(), 0, band.bottom());
    g.setColorAt(0, QColor(246, 248, 251));
    g.setColorAt(1, QColor(228, 233, 240));
    p.fillRect(band, g);
    p.setPen(QColor(205, 212, 222));
    p.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
    // A frame just around the list (24,86 to 560,353).
    p.setPen(QColor(170, 182, 200));
    // A 1-pixel pen makes drawRect cover width + 1 pixels, so the frame runs from x 23 to w - 24
    // and from y 85 to h - 50.
    p.drawRect(QRect(23, 85, w - 2 * 23 - 1, h - 50 - 85));
    p.setPen(QColor(160, 160, 160));
    // The outer border on the window's first and last rows and columns.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    return pm;
}

namespace {

QPixmap BigButton(int look, qreal dpr, bool remove) {
    const QSize size(46, 47);
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    p.drawPixmap(0, 0, Skin::ButtonFace(size, look, Skin::PixelRatio(dpr)));
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed look moves the symbol one pixel down and right.
    const qreal o = look == 2 ? 1 : 0;
    if (!remove) {
        OpenEnvelope(p, QRectF(9.5 + o, 21.5 + o, 27, 17));
        return pm;
    }
    ClosedEnvelope(p, QRectF(7.5 + o, 13.5 + o, 27, 19));
    // A 15-pixel badge on the lower right of the envelope; its cross is inset 4.5 on each side,
    // which leaves 6 by 6.
    const QRectF badge(23.5 + o, 23.5 + o, 15, 15);
    p.setPen(QPen(QColor(140, 20, 20), 1));
    p.setBrush(look == 1 ? QColor(230, 60, 50) : QColor(205, 45, 40));
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF x = badge.adjusted(4.5, 4.5, -4.5, -4.5);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    return pm;
}

} // namespace

QPixmap GetMsgButtonFace(int look, qreal dpr) {
    return BigButton(look, dpr, false);
}

QPixmap DelMsgButtonFace(int look, qreal dpr) {
    return BigButton(look, dpr, true);
}

QPixmap CloseButtonFace(int look, qreal dpr) {
    const QSize size(12, 13);
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Look 0 draws only a dark cross; the other looks put a white cross on a red rounded square.
    if (look != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look == 2 ? QColor(170, 40, 35) : QColor(215, 70, 60));
        p.drawRoundedRect(QRectF(0, 0.5, 12, 12), 2, 2);
    }
    p.setPen(
        QPen(look == 0 ? QColor(64, 64, 64) : QColor(Qt::white), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 3.5), QPointF(9, 9.5));
    p.drawLine(QPointF(9, 3.5), QPointF(3, 9.5));
    return pm;
}
