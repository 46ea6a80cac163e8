/*
 * Builds a 256×152 yes/no dialog in which Yes accepts and No rejects, with keys mirroring both.
 * Ask turns a message number into its caption and text. AskText sets the icon, text and title,
 * then reports whether the modal run ended Accepted.
 */
#include "ui/ConfirmationForm.h"

#include "ui/CaptionLabel.h"
#include "ui/DialogIcons.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"

#include <QKeyEvent>
#include <QLabel>

TConfirmationForm::TConfirmationForm() : TMessageDialog(QSize(256, 152), QRect(13, 33, 64, 74)) {
    setObjectName(QStringLiteral("ConfirmationForm"));
    Txt = MakeLabel(this, QStringLiteral("Txt"), QRect(78, 39, 161, 65), Qt::AlignCenter);
    YesBtn = MakeButton(QStringLiteral("YesBtn"), LangText("Buttons", "Yes"), QPoint(24, 110));
    NoBtn = MakeButton(QStringLiteral("NoBtn"), LangText("Buttons", "No"), QPoint(134, 110));
    YesBtn->OnClick = [this](TMyButton*, int, int) { accept(); };
    NoBtn->OnClick = [this](TMyButton*, int, int) { reject(); };
}

bool TConfirmationForm::Ask(int MessageNumber, int Kind, QWidget* Owner) {
    QString n = QString::number(MessageNumber);
    // Only the caption lookup is given a third argument, "Confirmation"; the text lookup has none.
    return AskText(LangText("Dialogs", n + "Capt", QStringLiteral("Confirmation")),
                   LangText("Dialogs", n + "Txt"), Owner, Kind);
}

bool TConfirmationForm::AskText(const QString& caption, const QString& text, QWidget* owner,
                                int kind) {
    Icon()->clear();
    // Kind 0 shows information and kind 2 a warning; any other kind shows the question icon.
    Icon()->setPixmap(SharedDialogIcon(ConfirmationIconIndex(kind)));
    Txt->setText(text);
    SetTitle(caption);
    // The window title carries the same prefixed text as the label here.
    setWindowTitle(Capt()->text());
    // Any ending other than Accepted gives false: No, Escape, or closing the window.
    return ShowModalOver(owner) == QDialog::Accepted;
}

void TConfirmationForm::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Space accepts along with Return and Enter, so Yes is the keyboard default.
    case Qt::Key_Space:
        accept();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        break;
    }
}
