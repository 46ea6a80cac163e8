#pragma once
// Where the program's windows appear when shown.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double v);

// Centred over the owner's client area, each half rounded half-to-even.
QPoint CenteredOver(const QRect& ownerGeometry, QSize size);
// Centred horizontally and a third of the free height down the given area.
QPoint ThirdDown(const QRect& area, QSize size);

// The available area (without panels) and the whole area of the screen the
// program's windows use.
QRect WorkArea();
QRect ScreenArea();
