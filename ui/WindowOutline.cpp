#include "ui/WindowOutline.h"

#include <QWidget>
#include <array>

namespace {

struct Pt {
    double x, y;
};

// Fills the triangle by the same rule as the system's polygon regions: a
// pixel belongs to it when the point at its top-left corner lies inside,
// points on a left or top edge counting as inside and points on a right or
// bottom edge as outside. Sampling just right of and below the corner gives
// exactly that; the two nudges differ so no diagonal edge is met head on.
bool InTriangle(const std::array<Pt, 3>& t, int px, int py) {
    const double x = px + 1.0 / 1024;
    const double y = py + 1.0 / 4096;
    auto side = [&](const Pt& a, const Pt& b) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    double d1 = side(t[0], t[1]), d2 = side(t[1], t[2]), d3 = side(t[2], t[0]);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

QRegion TriangleRegion(const std::array<Pt, 3>& t) {
    double minX = std::min({t[0].x, t[1].x, t[2].x}), maxX = std::max({t[0].x, t[1].x, t[2].x});
    double minY = std::min({t[0].y, t[1].y, t[2].y}), maxY = std::max({t[0].y, t[1].y, t[2].y});
    QRegion r;
    for (int y = static_cast<int>(minY) - 1; y <= static_cast<int>(maxY); ++y) {
        int runStart = -1;
        for (int x = static_cast<int>(minX) - 1; x <= static_cast<int>(maxX) + 1; ++x) {
            bool in = InTriangle(t, x, y);
            if (in && runStart < 0)
                runStart = x;
            if (!in && runStart >= 0) {
                r += QRect(runStart, y, x - runStart, 1);
                runStart = -1;
            }
        }
    }
    return r;
}

// Left, top, right, bottom with the right and bottom edges left out.
QRect Ltrb(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

} // namespace

QRegion WindowOutlineRegion(int W, int H, int c) {
    const double w = W, h = H, cc = c;
    QRegion region(0, 0, W, H);
    region -= TriangleRegion({{{0, 0}, {cc - 1, 0}, {0, cc - 1}}});
    region -= Ltrb(0, 0, c, 1);
    region -= Ltrb(0, 0, 1, c);
    region -= TriangleRegion({{{w, h}, {w - cc, h}, {w, h - cc}}});
    region -= Ltrb(W - c, H - 1, W, H);
    region -= Ltrb(W - 1, H - c, W, H);
    region -= TriangleRegion({{{0, h}, {cc - 1, h}, {0, h - cc}}});
    region -= Ltrb(0, H - 1, c, H);
    region -= Ltrb(0, H - c, 1, H);
    region -= TriangleRegion({{{w, 0}, {w, cc - 1}, {w - cc, 0}}});
    region -= Ltrb(W - c, 0, W, 1);
    region -= Ltrb(W - 1, 0, W, c);
    return region;
}

void CutWindowCorners(QWidget* window, int width, int height, int corner) {
    window->setMask(WindowOutlineRegion(width, height, corner));
    window->update();
}
