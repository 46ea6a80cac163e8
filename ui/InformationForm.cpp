/*
 * Shows a one-button notice: Inform turns a message number into the keys "<n>Capt" and "<n>Txt" of
 * the "Dialogs" section, and InformText puts the icon, text and caption in place and runs the
 * dialog modally over its owner.
 */
#include "ui/InformationForm.h"

#include "ui/CaptionLabel.h"
#include "ui/DialogIcons.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"

#include <QLabel>

TInformationForm::TInformationForm() : TMessageDialog(QSize(256, 152), QRect(13, 33, 64, 74)) {
    setObjectName(QStringLiteral("InformationForm"));
    Txt = MakeLabel(this, QStringLiteral("Txt"), QRect(78, 39, 161, 65), Qt::AlignCenter);
    OKBtn = MakeButton(QStringLiteral("OKBtn"), LangText("Buttons", "OK"), QPoint(79, 110));
    OKBtn->OnClick = [this](TMyButton*, int, int) { accept(); };
}

void TInformationForm::Inform(int MessageNumber, int Kind, QWidget* Owner) {
    QString n = QString::number(MessageNumber);
    // For number 12 the keys are "12Capt" and "12Txt"; a missing caption falls back to
    // "Information".
    InformText(LangText("Dialogs", n + "Capt", QStringLiteral("Information")),
               LangText("Dialogs", n + "Txt"), Owner, Kind);
}

void TInformationForm::InformText(const QString& caption, const QString& text, QWidget* owner,
                                  int kind) {
    Icon()->clear();
    Icon()->setPixmap(SharedDialogIcon(InformationIconIndex(kind)));
    Txt->setText(text);
    SetTitle(caption);
    // The window title follows whatever text SetTitle left in the caption label.
    setWindowTitle(Capt()->text());
    ShowModalOver(owner);
}
