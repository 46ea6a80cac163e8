#include "config/PasswordForm.h"

#include "config/PasswordAnswer.h"
#include "core/Accounts.h"
#include "ui/CaptionLabel.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>

namespace {

const QRect EditFrameRect(48, 80, 200, 22);

// Every typed character shows as a black circle, whatever the desktop's style.
class TPasswordCharStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x25CF;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QLabel* Label(QWidget* parent, const QString& name, QRect geometry, Qt::Alignment alignment,
              bool wordWrap) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(alignment);
    l->setWordWrap(wordWrap);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QCheckBox* SmallCheckBox(QWidget* parent, const QString& name, QPoint at) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setGeometry(QRect(at, QSize(13, 13)));
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor::fromRgb(Skin::CheckBoxFaceColor));
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgb(Skin::FaceColor));
    box->setPalette(pal);
    return box;
}

TMyButton* Button(QWidget* parent, const QString& name, const QString& caption, QPoint at) {
    auto* b = new TMyButton(parent);
    b->setObjectName(name);
    b->setGeometry(QRect(at, QSize(98, 33)));
    b->SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0));
    b->SetBtnHiLited(Skin::ButtonFace(QSize(98, 33), 1));
    b->SetBtnPressed(Skin::ButtonFace(QSize(98, 33), 2));
    b->SetCaption(caption);
    return b;
}

TAcnt* EntryNumbered(int32_t acntNo) {
    for (TAcnt& a : AccountTable)
        if (a.AcntNo == acntNo)
            return &a;
    return nullptr;
}

} // namespace

TPasswordForm::TPasswordForm() : TSkinnedForm(nullptr, QSize(296, 192)) {
    setObjectName(QStringLiteral("PasswordForm"));
    setModal(true);
    QPixmap background = Skin::WindowBackground(size());
    {
        QPainter p(&background);
        p.drawPixmap(EditFrameRect.topLeft(), Skin::EditFrame(EditFrameRect.size()));
    }
    SetBackground(background);

    TxtLabel =
        Label(this, QStringLiteral("TxtLabel"), QRect(12, 30, 272, 44), Qt::AlignCenter, true);

    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setGeometry(EditFrameRect.adjusted(3, 3, -3, -3));
    EditPass->setFrame(false);
    auto* style = new TPasswordCharStyle();
    style->setParent(EditPass);
    EditPass->setStyle(style);
    EditPass->setEchoMode(QLineEdit::Password);
    QPalette editPal = EditPass->palette();
    editPal.setColor(QPalette::Base, Qt::white);
    EditPass->setPalette(editPal);

    CheckRemember = SmallCheckBox(this, QStringLiteral("CheckRemember"), QPoint(24, 112));
    RememberLabel = Label(this, QStringLiteral("RememberLabel"), QRect(42, 110, 244, 17),
                          Qt::AlignLeft | Qt::AlignVCenter, false);
    RememberLabel->setText(LangText("Password", "Remember"));
    CheckUse = SmallCheckBox(this, QStringLiteral("CheckUse"), QPoint(24, 131));
    UseLabel = Label(this, QStringLiteral("UseLabel"), QRect(42, 129, 244, 17),
                     Qt::AlignLeft | Qt::AlignVCenter, false);
    QPalette usePal = UseLabel->palette();
    usePal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    UseLabel->setPalette(usePal);

    OKBtn = Button(this, QStringLiteral("OKBtn"), LangText("Buttons", "OK"), QPoint(40, 152));
    OKBtn->OnClick = [this](TMyButton*, int, int) { OKBtnClick(); };
    CancelBtn =
        Button(this, QStringLiteral("CancelBtn"), LangText("Buttons", "Cancel"), QPoint(158, 152));
    CancelBtn->OnClick = [this](TMyButton*, int, int) { CancelBtnClick(); };

    for (QObject* o : {static_cast<QObject*>(EditPass), static_cast<QObject*>(CheckRemember),
                       static_cast<QObject*>(CheckUse), static_cast<QObject*>(RememberLabel),
                       static_cast<QObject*>(UseLabel)})
        o->installEventFilter(this);
}

bool TPasswordForm::AskPassword(int32_t position, char kind) {
    if (position < 0 || static_cast<size_t>(position) >= AccountTable.size() ||
        !IsPasswordKind(kind) || isVisible())
        return false;
    const TAcnt& account = AccountTable[static_cast<size_t>(position)];
    const int32_t acntNo = account.AcntNo;

    CheckUse->setEnabled(true);
    ShowTitle(QString::fromStdU16String(account.AcntName + u" <" + account.Addr + u">"));
    TxtLabel->setText(LangText("Password", PasswordTextKey(kind)));
    UseLabel->setText(LangText("Password", PasswordUseKey(kind)));
    if (!PasswordUseOffered(account, kind))
        CheckUse->setEnabled(false);
    UseLabel->setEnabled(CheckUse->isEnabled());

    const bool ok = exec() == QDialog::Accepted;
    TPasswordAnswer answer{EditPass->text().toStdU16String(), CheckUse->isChecked(),
                           CheckRemember->isChecked()};
    EditPass->clear();
    if (!ok)
        return false;
    // Whatever ran while the prompt was open may have reloaded the table;
    // the account's number still names it.
    TAcnt* entry = EntryNumbered(acntNo);
    if (!entry)
        return false;
    PutPasswordIntoEntry(*entry, kind, answer);
    if (answer.Remember) {
        try {
            RememberPassword(*entry, kind, answer.UseForOther);
        } catch (const std::exception& e) {
            // The password serves this run from the table; only keeping it
            // failed, and the user should know it will be asked for again.
            QMessageBox::warning(nullptr, windowTitle(), QString::fromUtf8(e.what()));
        }
    }
    return true;
}

void TPasswordForm::ShowTitle(const QString& title) {
    SetTitle(title);
    // An account's name and address can be longer than the title strip:
    // the strip then ends in an ellipsis and shows the whole title as a tip.
    const QString spaces = Capt()->text().left(Capt()->text().size() - title.size());
    const QFontMetrics fm(Capt()->font());
    const int room = Capt()->width() - fm.horizontalAdvance(spaces) - CaptRightMargin;
    const QString shown = fm.elidedText(title, Qt::ElideRight, room);
    Capt()->setText(spaces + shown);
    Capt()->setToolTip(shown == title ? QString() : title);
}

void TPasswordForm::OKBtnClick() {
    if (EditPass->text().isEmpty()) {
        Inform(1, 1, this);
        EditPass->setFocus();
        return;
    }
    accept();
}

void TPasswordForm::CancelBtnClick() {
    reject();
}

void TPasswordForm::showEvent(QShowEvent* e) {
    move(ThirdDown(WorkArea(), size()));
    CheckRemember->setChecked(false);
    CheckUse->setChecked(CheckUse->isEnabled());
    EditPass->clear();
    EditPass->setFocus();
    TSkinnedForm::showEvent(e);
}

bool TPasswordForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == RememberLabel || watched == UseLabel) &&
        event->type() == QEvent::MouseButtonRelease) {
        QCheckBox* box = watched == RememberLabel ? CheckRemember : CheckUse;
        // A disabled box keeps its state: its label does not go around that.
        if (box->isEnabled())
            box->toggle();
        return true;
    }
    if ((watched == EditPass || watched == CheckRemember || watched == CheckUse) &&
        event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OKBtnClick();
            return true;
        case Qt::Key_Escape:
            CancelBtnClick();
            return true;
        default:
            break;
        }
    }
    return TSkinnedForm::eventFilter(watched, event);
}
