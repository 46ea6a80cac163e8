/*
 * Draws each picture in code onto a Canvas made for a device pixel ratio, so callers work in
 * device-independent pixels. PixelRatio turns a ratio of zero or less into the primary screen's
 * ratio. The functions share only the accent blues and the Skin constants. Apart from
 * DialogIconPicture, which fills its whole face, each picture starts transparent and keeps
 * whatever it does not paint see-through.
 */
#include "ui/SkinPictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

namespace Skin {

// A ratio of zero or less means the caller wants the screen's ratio. With no primary screen the
// ratio is 1.
qreal PixelRatio(qreal dpr) {
    if (dpr > 0)
        return dpr;
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1;
}

QPixmap Canvas(QSize size, qreal dpr) {
    const qreal r = PixelRatio(dpr);
    // The physical size is rounded per side: 202 x 74 at ratio 1.25 gives 252.5 x 92.5, which
    // qRound makes 253 x 93.
    QPixmap pm(QSize(qRound(size.width() * r), qRound(size.height() * r)));
    // With the ratio set, a painter on this pixmap works in device-independent units, so later
    // drawing uses the sizes as given.
    pm.setDevicePixelRatio(r);
    // Starting transparent keeps the corners outside rounded shapes see-through.
    pm.fill(Qt::transparent);
    return pm;
}

namespace {

// Blue of the program's accents.
const QColor Accent(52, 101, 164);
const QColor AccentLight(114, 159, 207);

} // namespace

QPixmap ButtonFace(QSize size, int look, qreal dpr) {
    QPixmap pm = Canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel pen on pixel centres, so the stroke stays inside the
    // canvas.
    QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    QLinearGradient g(0, 0, 0, size.height());
    // Any look other than 1 or 2 gets the normal gradient. The grey pen below goes only with look
    // 0, so a look of 3 would get the normal face with the accent pen.
    switch (look) {
    case 1:
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(0.5, QColor(236, 243, 252));
        g.setColorAt(1, QColor(212, 226, 245));
        break;
    case 2:
        g.setColorAt(0, QColor(196, 212, 235));
        g.setColorAt(1, QColor(222, 232, 246));
        break;
    default:
        g.setColorAt(0, QColor(253, 253, 253));
        g.setColorAt(0.5, QColor(240, 240, 240));
        g.setColorAt(1, QColor(222, 222, 222));
        break;
    }
    p.setBrush(g);
    p.setPen(QPen(look == 0 ? QColor(150, 150, 150) : Accent, 1));
    p.drawRoundedRect(r, 4, 4);
    // The pressed look (2) gets no inner highlight.
    if (look != 2) {
        // A light inner edge gives the face some depth.
        p.setPen(QPen(QColor(255, 255, 255, 170), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    }
    return pm;
}

QPixmap WindowBackground(QSize size, QRgb face, qreal dpr) {
    QPixmap pm = Canvas(size, dpr);
    QPainter p(&pm);
    // The face colour is filled first. The caption gradient then covers only the top CaptionHeight
    // (24) rows.
    p.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgb(face));
    QLinearGradient g(0, 0, 0, CaptionHeight);
    g.setColorAt(0, QColor(250, 251, 253));
    g.setColorAt(1, QColor(214, 222, 233));
    p.fillRect(QRect(0, 0, size.width(), CaptionHeight), g);
    p.setPen(QColor(170, 182, 200));
    // The dividing line sits on row 23, the caption strip's last row.
    p.drawLine(0, CaptionHeight - 1, size.width(), CaptionHeight - 1);
    // The small mark at the top left that the title starts beside.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(9, 8, 8, 8), 2, 2);
    p.setBrush(AccentLight);
    p.drawRoundedRect(QRectF(11, 10, 4, 4), 1, 1);
    // Outline just inside the cut corners.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return pm;
}

QPixmap EditFrame(QSize size, qreal dpr) {
    QPixmap pm = Canvas(size, dpr);
    QPainter p(&pm);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setPen(QColor(160, 170, 185));
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    p.setPen(QColor(225, 228, 233));
    p.drawLine(1, 1, size.width() - 2, 1);
    return pm;
}

QPixmap DialogIconPicture(DialogIcon which, qreal dpr) {
    const QSize size(64, 74);
    QPixmap pm = Canvas(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn opaque on the window face, as the dialogs show them.
    p.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgb(FaceColor));
    const QRectF badge(8, 13, 48, 48);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(32);
    p.setFont(f);
    // The warning triangle returns early. Information and Question share the round badge below.
    if (which == DialogIcon::Warning) {
        QPainterPath tri;
        tri.moveTo(32, 12);
        tri.lineTo(59, 60);
        tri.lineTo(5, 60);
        tri.closeSubpath();
        QLinearGradient g(0, 12, 0, 60);
        g.setColorAt(0, QColor(255, 214, 92));
        g.setColorAt(1, QColor(237, 160, 20));
        p.setPen(QPen(QColor(176, 112, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(tri);
        p.setPen(QColor(60, 40, 0));
        p.drawText(QRectF(5, 22, 54, 38), Qt::AlignCenter, QStringLiteral("!"));
        return pm;
    }
    // The gradient centre sits up and left of the badge centre: (32, 37) minus (8, 10) gives (24,
    // 27), with radius 40.
    QRadialGradient g(badge.center() - QPointF(8, 10), 40);
    // Question takes the else branch, a green badge with "?".
    if (which == DialogIcon::Information) {
        g.setColorAt(0, AccentLight.lighter(115));
        g.setColorAt(1, Accent);
    } else {
        g.setColorAt(0, QColor(138, 206, 120));
        g.setColorAt(1, QColor(60, 140, 50));
    }
    p.setPen(QPen(which == DialogIcon::Information ? Accent.darker(130) : QColor(40, 100, 35), 2));
    p.setBrush(g);
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter,
               which == DialogIcon::Information ? QStringLiteral("i") : QStringLiteral("?"));
    return pm;
}

QPixmap TrayPixmap(TrayState state, int size, qreal dpr) {
    QPixmap pm = Canvas(QSize(size, size), dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 16 lets every size use the same 16-unit drawing. At size 24 the scale is
    // 1.5.
    const qreal s = size / 16.0;
    p.scale(s, s);
    // An envelope; while blinking it alternates between a highlighted
    // envelope and one with a bright badge, so the change is easy to see.
    QRectF env(1, 3.5, 14, 10);
    // Blink1 has a yellow body and an orange badge. Blink0 keeps the white body and shows a red
    // badge, so the two blink states differ in both places.
    QColor body = state == TrayState::Blink1 ? QColor(255, 236, 150) : QColor(250, 250, 250);
    p.setPen(QPen(state == TrayState::Normal ? QColor(70, 80, 95) : QColor(150, 90, 0), 1));
    p.setBrush(body);
    p.drawRoundedRect(env, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(1.5, 4.5);
    flap.lineTo(8, 9.5);
    flap.lineTo(14.5, 4.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    if (state != TrayState::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == TrayState::Blink0 ? QColor(220, 50, 40) : QColor(240, 120, 20));
        p.drawEllipse(QRectF(9.5, 0.5, 6, 6));
    }
    return pm;
}

QIcon TrayIcon(TrayState state) {
    QIcon icon;
    // Each size is drawn at ratio 1 and added to the icon, so QIcon can pick the nearest size.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(TrayPixmap(state, size, 1));
    return icon;
}

QPixmap AccountKindPicture(int kind, qreal dpr) {
    QPixmap pm = Canvas(QSize(16, 16), dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Kind 0 draws an envelope. Any other kind draws the feed mark.
    if (kind == 0) {
        p.setPen(QPen(Accent.darker(120), 1));
        p.setBrush(QColor(245, 248, 252));
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        QPainterPath flap;
        flap.moveTo(2, 4.5);
        flap.lineTo(8, 9);
        flap.lineTo(14, 4.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(flap);
    } else {
        // The usual feed mark: a dot and two arcs on orange.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 130, 30));
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 10.5, 2.6, 2.6));
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree. Zero to 90 degrees runs from the right of the
        // centre up to the top. Both arcs are centred at (4.5, 12.5), close to the dot's centre.
        p.drawArc(QRectF(-1.5, 6.5, 12, 12), 0 * 16, 90 * 16);
        p.drawArc(QRectF(-5.5, 2.5, 20, 20), 0 * 16, 90 * 16);
    }
    return pm;
}

namespace {

void DrawEnvelope(QPainter& p, QRectF r, QColor edge, QColor body) {
    p.setPen(QPen(edge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(body);
    p.drawRoundedRect(r, 3, 3);
    QPainterPath flap;
    flap.moveTo(r.left() + 2, r.top() + 2);
    // The flap's point falls at 55% of the height, below the envelope's middle.
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.right() - 2, r.top() + 2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void DrawFeedMark(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(250, 160, 60));
    g.setColorAt(1, QColor(220, 100, 20));
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // All sizes scale with u = width / 16, so the mark keeps its proportions. For a 40-wide mark,
    // u is 2.5.
    const qreal u = r.width() / 16.0;
    // The arcs' shared centre sits 4.8u from the left and 4.2u above the bottom: for the 40-pixel
    // mark at (10, 10) that is (22, 39.5).
    const QPointF o(r.left() + 4.8 * u, r.bottom() - 4.2 * u);
    p.setBrush(Qt::white);
    p.drawEllipse(o, 1.5 * u, 1.5 * u);
    p.setPen(QPen(Qt::white, 1.8 * u, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (qreal radius : {5.5 * u, 9.5 * u})
        p.drawArc(QRectF(o.x() - radius, o.y() - radius, 2 * radius, 2 * radius), 0, 90 * 16);
}

} // namespace

QPixmap NotifySymbol(int index, qreal dpr) {
    QPixmap pm = Canvas(QSize(60, 60), dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (index) {
    case 0:
        DrawEnvelope(p, QRectF(6, 14, 48, 34), Accent.darker(120), QColor(250, 252, 255));
        break;
    case 1:
        DrawFeedMark(p, QRectF(10, 10, 40, 40));
        break;
    case 2:
        DrawFeedMark(p, QRectF(26, 4, 30, 30));
        // The feed mark is drawn first so the envelope overlaps it.
        DrawEnvelope(p, QRectF(4, 22, 40, 29), Accent.darker(120), QColor(250, 252, 255));
        break;
    default: {
        // Only index 4 gives the red "!" badge. Index 3 and any other value outside 0 to 2 give
        // the information badge.
        const bool error = index == 4;
        QRectF badge(8, 8, 44, 44);
        QRadialGradient g(badge.center() - QPointF(7, 9), 36);
        g.setColorAt(0, error ? QColor(240, 110, 100) : AccentLight.lighter(115));
        g.setColorAt(1, error ? QColor(190, 30, 30) : Accent);
        p.setPen(QPen(error ? QColor(140, 20, 20) : Accent.darker(130), 2));
        p.setBrush(g);
        p.drawEllipse(badge);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(28);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, error ? QStringLiteral("!") : QStringLiteral("i"));
        break;
    }
    }
    return pm;
}

QPixmap PopupBackground(PopupKind kind, qreal dpr, QSize size) {
    QPixmap pm = Canvas(size, dpr);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    // The switch covers all three kinds, so the gradient always gets its colours.
    switch (kind) {
    case PopupKind::New:
        g.setColorAt(0, QColor(248, 251, 255));
        g.setColorAt(1, QColor(214, 228, 246));
        break;
    case PopupKind::Information:
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(226, 226, 226));
        break;
    case PopupKind::Error:
        g.setColorAt(0, QColor(255, 247, 245));
        g.setColorAt(1, QColor(246, 218, 212));
        break;
    }
    p.fillRect(QRect(QPoint(0, 0), size), g);
    // The border turns reddish only for Error. New and Information share the blue-grey.
    p.setPen(kind == PopupKind::Error ? QColor(190, 120, 110) : QColor(140, 160, 190));
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return pm;
}

} // namespace Skin
