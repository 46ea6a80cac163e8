#pragma once
// The pictures of the viewer's reply panel, drawn in code like the rest of
// the viewer (reading/ViewerPictures.h): the strips above and below the
// reply box, the stand behind the reply button, the button's faces, and the
// two pieces of the side frames shown when a feed item has no reply panel. Sizes
// in device-independent pixels; dpr 0 means the screen's.

#include <QPixmap>

namespace ReplyPictures {

// Decor8: the band over the reply box, 16 high.
QPixmap TopBand(QSize size, qreal dpr = 0);
// Decor9: the strip under it, 9 high.
QPixmap BottomStrip(QSize size, qreal dpr = 0);
// Decor10: the stand behind the button, 76 wide.
QPixmap ButtonStand(QSize size, qreal dpr = 0);
// 46 x 47 faces of the reply button; look 0 normal, 1 highlighted, 2 pressed.
QPixmap ReplyButton(int look, qreal dpr = 0);
// Decor11 and Decor12: the piece `at` of the viewer's face (window size
// `window`). The face's frame runs on unbroken beside the reply panel, so
// with the panel hidden the frame is shown as it is.
QPixmap FramePiece(QSize window, QRect at, qreal dpr = 0);

} // namespace ReplyPictures
