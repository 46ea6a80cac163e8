/*
 * Builds the larger notice dialog with an icon area at (9,42,64,74), two wrapped labels, a link
 * label and an OK button that accepts. Inform turns a message number into four language keys and
 * hands them to InformText. InformText resets the reused widgets, sets the icon and texts, and
 * runs the dialog modally over the owner.
 */
#include "ui/BigInformationForm.h"

#include "ui/CaptionLabel.h"
#include "ui/DialogIcons.h"
#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/MyButton.h"

#include <QLabel>

TBigInformationForm::TBigInformationForm() : TMessageDialog(QSize(438, 172), QRect(9, 42, 64, 74)) {
    setObjectName(QStringLiteral("BigInformationForm"));
    Txt1 = MakeLabel(this, QStringLiteral("Txt1"), QRect(76, 40, 353, 29),
                     Qt::AlignLeft | Qt::AlignBottom);
    Txt2 = MakeLabel(this, QStringLiteral("Txt2"), QRect(76, 74, 353, 51),
                     Qt::AlignLeft | Qt::AlignTop);
    Txt3 = new TLinkLabel(this);
    Txt3->setObjectName(QStringLiteral("Txt3"));
    Txt3->setGeometry(76, 92, 353, 17);
    Txt3->setWordWrap(true);
    OKBtn = MakeButton(QStringLiteral("OKBtn"), LangText("Buttons", "OK"), QPoint(170, 130));
    OKBtn->OnClick = [this](TMyButton*, int, int) { accept(); };
}

void TBigInformationForm::Inform(int MessageNumber, int Kind, QWidget* Owner) {
    // The keys are the number plus a suffix: message 12 reads "12Capt", "12Txt1", "12Txt2" and
    // "12Txt3" from the "Dialogs" section.
    QString n = QString::number(MessageNumber);
    InformText(LangText("Dialogs", n + "Capt"), LangText("Dialogs", n + "Txt1"),
               LangText("Dialogs", n + "Txt2"), LangText("Dialogs", n + "Txt3"), Kind, Owner);
}

void TBigInformationForm::InformText(const QString& caption, const QString& line1,
                                     const QString& line2, const QString& line3, int kind,
                                     QWidget* owner) {
    // The form is reused between calls, so the icon, both labels, the window title and the link
    // mode are cleared before the new texts go in.
    Icon()->clear();
    Icon()->setPixmap(BigDialogIcon(BigInformationIconIndex(kind)));
    Txt1->clear();
    Txt2->clear();
    setWindowTitle(QString());
    Txt3->SetLink(false);
    SetTitle(caption);
    Txt3->setText(line3);
    // Only a plain web address becomes a link; anything else is shown as
    // indented text.
    if (line3.startsWith(QStringLiteral("http://"), Qt::CaseSensitive)) {
        Txt1->setText(line1);
        Txt2->setText(line2);
        Txt3->SetLink(true);
    } else {
        Txt1->setText(QStringLiteral("  ") + line1);
        Txt2->setText(QStringLiteral("  ") + line2);
        Txt3->setText(QStringLiteral("  ") + line3);
    }
    // The dialog's result is not used, since there is only OK.
    ShowModalOver(owner);
}
