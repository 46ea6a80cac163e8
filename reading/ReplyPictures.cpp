/*
 * Paints the reply panel's strips, stand and button faces with QPainter on canvases from Skin, and
 * cuts frame pieces out of the viewer's window face. Each call draws afresh at the size and pixel
 * ratio it is given and keeps nothing between calls.
 */
#include "reading/ReplyPictures.h"

#include "reading/ViewerPictures.h"
#include "ui/SkinPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ReplyPictures {
namespace {

// Ink outlines the sheet; Edge draws the one-pixel borders of the strips and the stand.
const QColor Ink(70, 80, 95);
const QColor Edge(200, 208, 220);

// A sheet with a bent arrow coming back over it: the answer goes back.
void DrawReplySymbol(QPainter& p, QRectF r) {
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient paper(0, r.top(), 0, r.bottom());
    paper.setColorAt(0, QColor(255, 255, 255));
    paper.setColorAt(1, QColor(226, 232, 240));
    p.setBrush(paper);
    // With the button's r of 11,10,24,26 the sheet is 22 x 19 at 13,17; its three lines fall at y
    // 24, 28 and 32, each 3 pixels shorter on the right.
    const QRectF sheet(r.left() + 2, r.top() + 7, r.width() - 2, r.height() - 7);
    p.drawRoundedRect(sheet, 1.5, 1.5);
    p.setPen(QPen(QColor(150, 158, 170), 1));
    for (int i = 0; i < 3; ++i) {
        const qreal y = sheet.top() + 7 + 4 * i;
        p.drawLine(QPointF(sheet.left() + 4, y), QPointF(sheet.right() - 4 - 3 * i, y));
    }
    QPainterPath arrow;
    // The arrow curves from the sheet's upper right over to the left, where the filled head, drawn
    // after it, covers its end.
    arrow.moveTo(r.right() - 2, r.top() + 12);
    arrow.cubicTo(r.right() - 2, r.top() + 2, r.left() + 10, r.top() + 1, r.left() + 5,
                  r.top() + 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 101, 164), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
    QPainterPath head;
    head.moveTo(r.left(), r.top() + 6);
    head.lineTo(r.left() + 7, r.top() + 0.5);
    head.lineTo(r.left() + 8, r.top() + 9.5);
    head.closeSubpath();
    p.setPen(QPen(QColor(52, 101, 164), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(52, 101, 164));
    p.drawPath(head);
}

} // namespace

QPixmap TopBand(QSize size, qreal dpr) {
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(232, 237, 245));
    g.setColorAt(1, QColor(252, 253, 255));
    // Vertical gradient, with Edge lines on the first and last rows.
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(Edge);
    p.drawLine(0, 0, size.width(), 0);
    p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    return pm;
}

QPixmap BottomStrip(QSize size, qreal dpr) {
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(245, 245, 245));
    g.setColorAt(1, QColor(214, 220, 230));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(Edge);
    // One line along the top, where the strip meets the reply box.
    p.drawLine(0, 0, size.width(), 0);
    return pm;
}

QPixmap ButtonStand(QSize size, qreal dpr) {
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(238, 241, 246));
    g.setColorAt(1, QColor(224, 229, 237));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(Edge);
    // Horizontal gradient, and one line on the left, the edge facing the reply box.
    p.drawLine(0, 0, 0, size.height());
    return pm;
}

QPixmap ReplyButton(int look, qreal dpr) {
    QPixmap pm = Skin::ButtonFace(QSize(46, 47), look, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed face (look 2) moves the symbol one pixel right and down.
    const qreal o = look == 2 ? 1 : 0;
    DrawReplySymbol(p, QRectF(11 + o, 10 + o, 24, 26));
    return pm;
}

QPixmap FramePiece(QSize window, QRect at, qreal dpr) {
    const QPixmap face = ViewerPictures::WindowFace(window, dpr);
    // The face's own ratio scales the rectangle, since dpr 0 is resolved there: for Decor11's
    // 10,396,3,25 at ratio 1.5, 15,594,4.5,37.5 aligns outward to 15,594,5,38.
    const qreal r = face.devicePixelRatio();
    QPixmap piece =
        face.copy(QRectF(at.x() * r, at.y() * r, at.width() * r, at.height() * r).toAlignedRect());
    // With the ratio set back, the piece draws at its size in device-independent pixels.
    piece.setDevicePixelRatio(r);
    return piece;
}

} // namespace ReplyPictures
