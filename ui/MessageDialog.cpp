/*
 * Gives the numbered-message dialogs a modal skinned frame with an icon label, helpers for their
 * buttons and labels, and their placement. ShowModalOver records the owner in CenterOn for the
 * length of exec, and showEvent reads it to centre the dialog over that window or, with no owner,
 * places it by ThirdDown in the screen area.
 */
#include "ui/MessageDialog.h"

#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QKeyEvent>
#include <QLabel>

TMessageDialog::TMessageDialog(QSize clientSize, QRect iconGeometry)
    : TSkinnedForm(nullptr, clientSize) {
    setModal(true);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("Icon"));
    icon_->setGeometry(iconGeometry);
}

// Each button is 98 by 33 and gets its normal, highlighted and pressed faces from the skin.
TMyButton* TMessageDialog::MakeButton(const QString& name, const QString& caption, QPoint at) {
    auto* b = new TMyButton(this);
    b->setObjectName(name);
    b->setGeometry(QRect(at, QSize(98, 33)));
    b->SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0));
    b->SetBtnHiLited(Skin::ButtonFace(QSize(98, 33), 1));
    b->SetBtnPressed(Skin::ButtonFace(QSize(98, 33), 2));
    b->SetCaption(caption);
    return b;
}

QLabel* TMessageDialog::MakeLabel(QWidget* parent, const QString& name, QRect geometry,
                                  Qt::Alignment alignment) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(alignment);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

int TMessageDialog::ShowModalOver(QWidget* owner) {
    CenterOn = owner;
    int result = exec();
    // Cleared after exec, so the next show does not use this owner.
    CenterOn = nullptr;
    return result;
}

void TMessageDialog::showEvent(QShowEvent* e) {
    if (CenterOn)
        move(CenteredOver(CenterOn->geometry(), size()));
    else
        move(ThirdDown(ScreenArea(), size()));
    TSkinnedForm::showEvent(e);
}

// Escape accepts rather than rejects, so closing a notice by keyboard gives the accepted result;
// other keys are dropped without reaching the base class.
void TMessageDialog::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        accept();
        break;
    default:
        break;
    }
}
