/*
 * Draws a mouse-only button from three faces, held as pictures or taken by index from a shared
 * image list, and keeps look_ in step with the mouse: entering or moving highlights the button,
 * pressing shows the pressed face, and releasing returns it to highlighted or normal. A click is
 * reported through OnClick only when a left press and its release both fall inside the button.
 */
#include "ui/MyButton.h"

#include <QMouseEvent>
#include <QPainter>

TMyButton::TMyButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Hover events are off but mouse tracking is on, so mouseMoveEvent arrives even when no button
    // is held.
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(true);
    resize(100, 100);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(64, 64, 64));
    setPalette(pal);
}

void TMyButton::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TMyButton::SetAlignment(TAlignment a) {
    alignment_ = a;
    update();
}

void TMyButton::SetIndentX(int v) {
    indentX_ = v;
    update();
}

void TMyButton::SetIndentY(int v) {
    indentY_ = v;
    update();
}

void TMyButton::SetCutBigLines(bool on) {
    cutBigLines_ = on;
    update();
}

void TMyButton::SetFace(int index, const QPixmap& p) {
    // painting_ keeps a face set during painting from asking for another repaint.
    faces_[index] = p;
    if (autoSize_)
        ApplyAutoSize();
    if (!painting_)
        update();
}

void TMyButton::SetBtnASimple(const QPixmap& p) {
    SetFace(0, p);
}
void TMyButton::SetBtnHiLited(const QPixmap& p) {
    SetFace(1, p);
}
void TMyButton::SetBtnPressed(const QPixmap& p) {
    SetFace(2, p);
}

void TMyButton::SetImageList(const QList<QPixmap>* list) {
    imageList_ = list;
    update();
}

void TMyButton::SetIndexASimple(int i) {
    indexes_[0] = i;
    update();
}

void TMyButton::SetIndexHiLited(int i) {
    indexes_[1] = i;
    update();
}

void TMyButton::SetIndexPressed(int i) {
    indexes_[2] = i;
    update();
}

void TMyButton::SetAutoSize(bool on) {
    autoSize_ = on;
    if (on)
        ApplyAutoSize();
}

// Fits the button to its largest face plus one pixel each way: faces of 98 by 33 and 100 by 30
// give 101 by 34. With no faces the size stays as it was.
void TMyButton::ApplyAutoSize() {
    // Sizes are in device-independent pixels, as the pictures are drawn.
    int w = 0, h = 0;
    for (const QPixmap& p : faces_) {
        if (p.isNull())
            continue;
        QSize s = p.deviceIndependentSize().toSize();
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    resize(w > 0 ? w + 1 : width(), h > 0 ? h + 1 : height());
}

// Only a centred caption with CutBigLines on is shortened: characters are dropped from the end and
// "..." is added until the text fits in the width less 6, so a caption that never fits ends as
// "...".
QString TMyButton::DisplayedText() const {
    if (!cutBigLines_ || alignment_ != taCenter)
        return caption_;
    QFontMetrics fm(font());
    QString k = caption_;
    QString t = k;
    while (fm.horizontalAdvance(t) > width() - 6 && !k.isEmpty()) {
        k.chop(1);
        t = k + QStringLiteral("...");
    }
    return t;
}

QPoint TMyButton::TextOrigin() const {
    QFontMetrics fm(font());
    QString t = DisplayedText();
    int tw = fm.horizontalAdvance(t);
    int th = fm.height();
    int x = 0;
    switch (alignment_) {
    case taLeftJustify:
        x = indentX_;
        break;
    case taRightJustify:
        x = width() - tw - indentX_;
        break;
    case taCenter:
        // For a width of 98, a text 40 wide and no indent, x is 49 - 20 = 29.
        x = width() / 2 + indentX_ - tw / 2;
        break;
    }
    int y = height() / 2 + indentY_ - th / 2;
    return {x, y};
}

void TMyButton::paintEvent(QPaintEvent*) {
    painting_ = true;
    QPainter p(this);
    if (imageList_) {
        // An image list takes precedence over the faces; an index outside the list draws no face,
        // but the caption is still painted.
        int i = indexes_[look_];
        if (i >= 0 && i < imageList_->size())
            p.drawPixmap(0, 0, imageList_->at(i));
    } else if (!faces_[look_].isNull()) {
        p.drawPixmap(0, 0, faces_[look_]);
    }
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // The pressed look shifts the caption one pixel right and one pixel down.
    int o = look_ == 2 ? 1 : 0;
    QPoint origin = TextOrigin();
    QFontMetrics fm(font());
    p.drawText(origin.x() + o, origin.y() + o + fm.ascent(), DisplayedText());
    painting_ = false;
}

void TMyButton::SetLook(int look) {
    if (look_ == look)
        return;
    look_ = look;
    update();
}

void TMyButton::enterEvent(QEnterEvent*) {
    SetLook(1);
}

void TMyButton::leaveEvent(QEvent*) {
    SetLook(0);
}

void TMyButton::mousePressEvent(QMouseEvent* e) {
    // Any mouse button shows the pressed look, but only a left press can become a click.
    pressedInside_ = e->button() == Qt::LeftButton;
    SetLook(2);
}

void TMyButton::mouseMoveEvent(QMouseEvent*) {
    // Only the normal look is raised, so moving the mouse while pressed keeps the pressed face.
    if (look_ == 0)
        SetLook(1);
}

void TMyButton::mouseReleaseEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    // Both edges count as inside for the look, as on the system's buttons.
    bool insideForLook = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    SetLook(insideForLook ? 1 : 0);
    bool click = pressedInside_ && rect().contains(pos);
    pressedInside_ = false;
    // The release is the moment of the click, so its position is the mouse
    // position the handler gets.
    if (click && OnClick)
        OnClick(this, pos.x(), pos.y());
}
