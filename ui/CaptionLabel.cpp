/*
 * Makes the title strip of a borderless window: bold 11-pixel Tahoma in the skin's caption colour,
 * with plain text and a transparent background. A left-button press hands the move of the whole
 * top-level window to the window system.
 */
#include "ui/CaptionLabel.h"

#include "ui/SkinPictures.h"

#include <QMouseEvent>
#include <QWindow>

TCaptionLabel::TCaptionLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("Capt"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(Skin::CaptionTextColor));
    setPalette(pal);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
}

void TCaptionLabel::mousePressEvent(QMouseEvent* e) {
    // Other buttons do nothing. If the top-level widget has no native window handle yet, the press
    // is ignored.
    if (e->button() != Qt::LeftButton)
        return;
    // The window manager moves the window as if by its own title bar.
    if (QWindow* w = window()->windowHandle())
        w->startSystemMove();
}
