/*
 * Builds the borderless fixed-size window. It sets the font, the face colour and the background
 * picture with its caption strip. It then places the caption label over that strip and masks the
 * cut corners.
 */
#include "ui/SkinnedForm.h"

#include "ui/CaptionLabel.h"
#include "ui/SkinPictures.h"
#include "ui/WindowOutline.h"

#include <QPainter>

void ApplyWindowFont(QWidget* w) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    w->setFont(f);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);
}

TSkinnedForm::TSkinnedForm(QWidget* parent, QSize clientSize, int cornerSize, QRgb faceColor)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    ApplyWindowFont(this);
    setFixedSize(clientSize);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(faceColor));
    setPalette(pal);
    setAutoFillBackground(true);
    // The picture is made at the fixed client size, so it covers the whole face.
    background_ = Skin::WindowBackground(clientSize, faceColor);
    capt_ = new TCaptionLabel(this);
    capt_->setGeometry(0, 0, clientSize.width(), Skin::CaptionHeight);
    // The mask is computed from the same client size that setFixedSize used.
    CutWindowCorners(this, clientSize.width(), clientSize.height(), cornerSize);
}

void TSkinnedForm::SetTitle(const QString& title) {
    setWindowTitle(title);
    capt_->setText(QStringLiteral("      ") + title);
}

void TSkinnedForm::SetBackground(const QPixmap& picture) {
    background_ = picture;
    update();
}

void TSkinnedForm::paintEvent(QPaintEvent* e) {
    // The base class paints first. The picture is drawn over the filled face at its own size, so a
    // picture from SetBackground replaces the face wherever it is opaque.
    QDialog::paintEvent(e);
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
}
