#pragma once
// The pictures of the message viewer, drawn in code like the rest of the
// program's look (ui/SkinPictures.h): the window's face with its top and
// frame, the header panel, the strips around the document, the three tool
// buttons, the close button, the window icons and one frame of the progress
// animation. Sizes in device-independent pixels; dpr 0 means the screen's.

#include <QIcon>
#include <QPixmap>

namespace ViewerPictures {

// The whole face: title strip, tool area (78 high), side frames (13 wide)
// and the bottom (35 high) around the main panel.
QPixmap WindowFace(QSize size, qreal dpr = 0);
// Background of the header panel (subject and header rows).
QPixmap HeaderBackground(QSize size, qreal dpr = 0);
// The strips above and below the document.
QPixmap Strip(QSize size, bool top, qreal dpr = 0);

enum class Tool { SaveMessage, Print, Delete };
// 46 x 47 faces; look 0 normal, 1 highlighted, 2 pressed.
QPixmap ToolButton(Tool tool, int look, qreal dpr = 0);
// 12 x 13 faces of the close button.
QPixmap CloseButton(int look, qreal dpr = 0);

// The window icon: an envelope for mail, the feed mark for a feed item.
QIcon WindowIcon(bool feed);

// Frame `step` (0 to ProgressSteps - 1) of the 75 x 75 progress animation.
constexpr int ProgressSteps = 12;
QPixmap ProgressFrame(int step, qreal dpr = 0);

} // namespace ViewerPictures
