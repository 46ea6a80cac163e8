#pragma once
// The frame around the viewer's attachment list, drawn in code like the other
// pictures of the program's look: four strips (top, left, right, bottom) that
// together outline the list with softly rounded corners. Main thread only.

#include <QPixmap>
#include <QRect>
#include <QSize>

struct TAttachmentFramePictures {
    QPixmap Top;
    QPixmap Left;
    QPixmap Right;
    QPixmap Bottom;
};

// Where the list sits inside a frame of `size`.
QRect AttachmentFrameInside(QSize size);
// The strips for a frame of `size`, rendered for the device pixel ratio
// (0: the primary screen's).
TAttachmentFramePictures AttachmentFrame(QSize size, qreal dpr = 0);
