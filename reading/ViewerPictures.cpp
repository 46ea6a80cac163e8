/*
 * Draws the viewer's pictures with QPainter on canvases and button faces from the skin module. The
 * window face, header background and document strips are gradients and outlines. Each tool button
 * paints its symbol into a 22 x 24 box over the skin's button face, and the box shifts when the
 * button is pressed. The progress frame is a ring of spokes whose shading depends on the step, so
 * drawing the steps in turn makes it seem to spin.
 */
#include "reading/ViewerPictures.h"

#include "ui/SkinPictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace ViewerPictures {
namespace {

// Colour of the progress spokes.
const QColor Accent(52, 101, 164);
// Pen colour of the save and print symbols and of the idle close button's cross.
const QColor Ink(70, 80, 95);

void DrawSaveSymbol(QPainter& p, QRectF r) {
    // A disk with its label and shutter.
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(120, 160, 210));
    // The outline has rounded corners of radius 2, except the top right one, which is cut off 4 px
    // wide.
    QPainterPath disk;
    disk.moveTo(r.left(), r.top() + 2);
    disk.quadTo(r.left(), r.top(), r.left() + 2, r.top());
    disk.lineTo(r.right() - 4, r.top());
    disk.lineTo(r.right(), r.top() + 4);
    disk.lineTo(r.right(), r.bottom() - 2);
    disk.quadTo(r.right(), r.bottom(), r.right() - 2, r.bottom());
    disk.lineTo(r.left() + 2, r.bottom());
    disk.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 2);
    disk.closeSubpath();
    p.drawPath(disk);
    p.setBrush(Qt::white);
    // The label fills the lower part, starting at 52% of the height and 40% tall; the shutter
    // hangs from the top edge, a third of the height tall.
    p.drawRect(QRectF(r.left() + 4, r.top() + r.height() * 0.52, r.width() - 8, r.height() * 0.4));
    p.setBrush(QColor(210, 220, 232));
    p.drawRect(QRectF(r.left() + 5, r.top(), r.width() - 12, r.height() * 0.32));
}

// A printer: paper sticking out above, the grey body from 35% of the height, the printed sheet
// over it from 62% down to the bottom with text lines at 76% and 87%, and a green light at the
// body's right.
void DrawPrintSymbol(QPainter& p, QRectF r) {
    p.setPen(QPen(Ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + 5, r.top(), r.width() - 10, r.height() * 0.45));
    QLinearGradient g(0, r.top() + r.height() * 0.3, 0, r.bottom());
    g.setColorAt(0, QColor(200, 205, 212));
    g.setColorAt(1, QColor(150, 156, 166));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.35, r.width(), r.height() * 0.42),
                      2, 2);
    p.setBrush(Qt::white);
    p.drawRect(
        QRectF(r.left() + 5, r.top() + r.height() * 0.62, r.width() - 10, r.height() * 0.38));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int i = 0; i < 2; ++i) {
        const qreal y = r.top() + r.height() * (0.76 + 0.11 * i);
        p.drawLine(QPointF(r.left() + 8, y), QPointF(r.right() - 8, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 190, 90));
    p.drawEllipse(QRectF(r.right() - 6, r.top() + r.height() * 0.45, 3, 3));
}

void DrawDeleteSymbol(QPainter& p, QRectF r) {
    // A bin with a lid.
    p.setPen(QPen(QColor(150, 40, 30), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient g(r.left(), 0, r.right(), 0);
    g.setColorAt(0, QColor(240, 120, 100));
    g.setColorAt(1, QColor(200, 60, 45));
    p.setBrush(g);
    QPainterPath bin;
    // The bin narrows from 3 px inside the box, 6 px below its top, to 5 px inside at the bottom;
    // the lid spans the full width above it, with a handle 6 px wide.
    bin.moveTo(r.left() + 3, r.top() + 6);
    bin.lineTo(r.right() - 3, r.top() + 6);
    bin.lineTo(r.right() - 5, r.bottom());
    bin.lineTo(r.left() + 5, r.bottom());
    bin.closeSubpath();
    p.drawPath(bin);
    p.drawRoundedRect(QRectF(r.left(), r.top() + 2, r.width(), 3), 1, 1);
    p.drawLine(QPointF(r.center().x() - 3, r.top() + 2), QPointF(r.center().x() - 3, r.top()));
    p.drawLine(QPointF(r.center().x() - 3, r.top()), QPointF(r.center().x() + 3, r.top()));
    p.drawLine(QPointF(r.center().x() + 3, r.top()), QPointF(r.center().x() + 3, r.top() + 2));
    p.setPen(QPen(QColor(255, 230, 225), 1.2));
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(r.center().x() + 4 * i, r.top() + 10),
                   QPointF(r.center().x() + 3.4 * i, r.bottom() - 3));
}

} // namespace

// Example for 500 x 400: the frame runs from (12, 77) to (487, 365), leaving 13 px at the right
// and 35 px at the bottom, and the white line lies at y 366, just under the frame.
QPixmap WindowFace(QSize size, qreal dpr) {
    QPixmap pm = Skin::WindowBackground(size, Skin::FaceColor, dpr);
    QPainter p(&pm);
    // The tool area under the title strip, down to the main panel.
    QLinearGradient tools(0, Skin::CaptionHeight, 0, 78);
    tools.setColorAt(0, QColor(246, 247, 249));
    tools.setColorAt(1, QColor(226, 229, 234));
    p.fillRect(QRect(1, Skin::CaptionHeight, size.width() - 2, 78 - Skin::CaptionHeight), tools);
    // The frame around the main panel.
    p.setPen(QColor(170, 176, 186));
    p.drawRect(QRect(12, 77, size.width() - 25, size.height() - 35 - 77));
    p.setPen(QColor(255, 255, 255));
    p.drawLine(11, size.height() - 34, size.width() - 12, size.height() - 34);
    // The outline on top of the tool area, as the plain background has it.
    p.setPen(QColor(160, 160, 160));
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return pm;
}

QPixmap HeaderBackground(QSize size, qreal dpr) {
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(252, 253, 255));
    g.setColorAt(1, QColor(232, 237, 245));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QColor(200, 208, 220));
    p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    return pm;
}

QPixmap Strip(QSize size, bool top, qreal dpr) {
    QPixmap pm = Skin::Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top ? QColor(214, 220, 230) : QColor(245, 245, 245));
    g.setColorAt(1, top ? QColor(245, 245, 245) : QColor(214, 220, 230));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    return pm;
}

// Look 2 moves the symbol box 1 px right and 1 px down, so on the pressed face the symbol seems
// sunk.
QPixmap ToolButton(Tool tool, int look, qreal dpr) {
    const QSize size(46, 47);
    QPixmap pm = Skin::ButtonFace(size, look, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal o = look == 2 ? 1 : 0;
    const QRectF r(12 + o, 11 + o, 22, 24);
    switch (tool) {
    case Tool::SaveMessage:
        DrawSaveSymbol(p, r);
        break;
    case Tool::Print:
        DrawPrintSymbol(p, r);
        break;
    case Tool::Delete:
        DrawDeleteSymbol(p, r);
        break;
    }
    return pm;
}

QPixmap CloseButton(int look, qreal dpr) {
    QPixmap pm = Skin::Canvas(QSize(12, 13), dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Look 0 draws only the dark cross; looks 1 and 2 put a white cross on a red rounded square,
    // which is darker for look 2.
    if (look != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look == 2 ? QColor(190, 60, 50) : QColor(220, 90, 75));
        p.drawRoundedRect(QRectF(0, 0.5, 12, 12), 2, 2);
    }
    p.setPen(QPen(look == 0 ? Ink : QColor(Qt::white), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 3.5), QPointF(9, 9.5));
    p.drawLine(QPointF(9, 3.5), QPointF(3, 9.5));
    return pm;
}

QIcon WindowIcon(bool feed) {
    QIcon icon;
    // Two renderings; setting each one's ratio to 1 makes the icon take each by its pixel size.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm = Skin::AccountKindPicture(feed ? 1 : 0, dpr);
        pm.setDevicePixelRatio(1);
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap ProgressFrame(int step, qreal dpr) {
    const QSize size(75, 75);
    QPixmap pm = Skin::Canvas(size, dpr);
    // Filled white, so the frame has no transparent parts.
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn around the centre of the 75 x 75 frame; each spoke runs from radius 13 to 25, and the
    // spokes are 30 degrees apart.
    p.translate(37.5, 37.5);
    // Twelve spokes; the one at `step` is darkest and the others fade
    // behind it, so the ring seems to turn.
    for (int i = 0; i < ProgressSteps; ++i) {
        // Age counts how many steps ago a spoke was darkest. For step 3: spoke 3 has age 0 and
        // alpha 1, spoke 2 has age 1 and alpha about 0.93, and spoke 4 has age 11 and alpha about
        // 0.27.
        const int age = (step - i + ProgressSteps) % ProgressSteps;
        QColor c = Accent;
        c.setAlphaF(1.0 - 0.8 * age / ProgressSteps);
        p.save();
        p.rotate(360.0 * i / ProgressSteps);
        p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -13), QPointF(0, -25));
        p.restore();
    }
    return pm;
}

} // namespace ViewerPictures
