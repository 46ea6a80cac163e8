/*
 * Places windows: centred over an owner with half-to-even rounding, or centred and a third of the
 * way down an area. Also gives the primary screen's work and whole areas, which fall back to 1024
 * x 768 when there is no primary screen.
 */
#include "ui/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

QPoint CenteredOver(const QRect& owner, QSize size) {
    // The halves round half-to-even under the default rounding mode: owner 301 wide and size 202
    // gives 49.5, which becomes 50, while 303 wide gives 50.5, which also becomes 50.
    return {owner.left() + RoundHalfEven((owner.width() - size.width()) / 2.0),
            owner.top() + RoundHalfEven((owner.height() - size.height()) / 2.0)};
}

QPoint ThirdDown(const QRect& area, QSize size) {
    return {area.left() + (area.width() - size.width()) / 2,
            area.top() + (area.height() - size.height()) / 3};
}

QRect WorkArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect ScreenArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}
