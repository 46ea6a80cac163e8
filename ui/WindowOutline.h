#pragma once
// The outline of the borderless windows: the client rectangle with a small
// triangle and two one-pixel strips cut away at each corner.

#include <QRegion>

class QWidget;

// The region of a W x H window with corner size c.
QRegion WindowOutlineRegion(int width, int height, int corner);

// Gives the window that outline (its mask) and repaints it.
void CutWindowCorners(QWidget* window, int width, int height, int corner);
