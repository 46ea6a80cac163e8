#include "config/FormControls.h"

#include "ui/MyButton.h"
#include "ui/SkinPictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <algorithm>

QLabel* MakeFormLabel(QWidget* parent, const QString& name, const QString& text,
                      Qt::Alignment alignment) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QLineEdit* MakeFramedEdit(QWidget* parent, const QString& name, QRect frame) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(name + QStringLiteral("Frame"));
    picture->setGeometry(frame);
    picture->setPixmap(Skin::EditFrame(frame.size()));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFrame(false);
    edit->setGeometry(frame.adjusted(4, 2, -3, -2));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(242, 242, 242));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    edit->setPalette(pal);
    return edit;
}

void MakeDigitsOnly(QLineEdit* edit, int maxLength) {
    edit->setMaxLength(maxLength);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

void MakeMasked(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; "
                                       "border: none; background: white; } "
                                       "QLineEdit:disabled { background: #f2f2f2; }"));
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor::fromRgb(Skin::CheckBoxFaceColor));
    box->setPalette(pal);
    box->setAttribute(Qt::WA_TranslucentBackground);
    return box;
}

TMyButton* MakePictureButton(QWidget* parent, const QString& name, const QString& caption,
                             QPoint at) {
    auto* b = new TMyButton(parent);
    b->setObjectName(name);
    b->setGeometry(QRect(at, QSize(98, 33)));
    b->SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0));
    b->SetBtnHiLited(Skin::ButtonFace(QSize(98, 33), 1));
    b->SetBtnPressed(Skin::ButtonFace(QSize(98, 33), 2));
    b->SetCaption(caption);
    return b;
}

int WidestText(const QWidget* widget, const QStringList& texts) {
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, widget->fontMetrics().horizontalAdvance(t));
    return widest;
}

void ShowWriteFailure(QWidget* owner, const std::exception& failure) {
    QMessageBox::warning(owner, owner ? owner->windowTitle() : QString(),
                         QString::fromUtf8(failure.what()));
}
