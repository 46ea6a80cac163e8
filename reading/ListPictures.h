#pragma once
// The pictures of the message list, drawn in code like the rest of the
// program's look (ui/SkinPictures.h): the row pictures, the window's frame and
// its buttons. Each is rendered for the given device pixel ratio (0: the
// primary screen's). Main thread.

#include <QPixmap>
#include <QRect>
#include <QSize>

// The 32 x 40 row pictures: 0 closed envelope (not fetched yet), 1 open
// envelope (fetched), 2 feed symbol.
QPixmap MessageImage(int index, qreal dpr = 0);

// The part `piece` (window coordinates) of the list window's face of
// `windowSize`: title strip, the button band above the list and the frame
// around it. The window's four frame pictures are cut from it.
QPixmap MsgListDecor(QSize windowSize, QRect piece, qreal dpr = 0);

// Faces of the 46 x 47 buttons (look 0 normal, 1 highlighted, 2 pressed):
// open the message, delete messages.
QPixmap GetMsgButtonFace(int look, qreal dpr = 0);
QPixmap DelMsgButtonFace(int look, qreal dpr = 0);
// The 12 x 13 close button of the title strip.
QPixmap CloseButtonFace(int look, qreal dpr = 0);
