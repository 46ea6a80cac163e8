#include "config/RSSAccountForm.h"

#include "config/AccountSectionWrite.h"
#include "config/FeedDiscoveryForm.h"
#include "config/FormControls.h"
#include "config/SettingsWindowRef.h"
#include "core/Accounts.h"
#include "core/TextUtils.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TRSSAccountForm::TRSSAccountForm() : TSkinnedForm(nullptr, QSize(307, 202)) {
    setObjectName(QStringLiteral("RSSAccountForm"));
    setModal(true);
    SetTitle(LangText("RSSAcnt", "Title"));

    const QString nameText = LangText("RSSAcnt", "AcntName");
    const QString urlText = LangText("RSSAcnt", "URL");
    const int left = 12;
    const int right = width() - 12;
    const int labelWidth = std::clamp(WidestText(this, {nameText, urlText}) + 4, 70, 120);
    const int editLeft = left + labelWidth + 8;
    AcntNameLabel = MakeFormLabel(this, QStringLiteral("AcntNameLabel"), nameText, Qt::AlignRight);
    AcntNameLabel->setGeometry(left, 40, labelWidth, 28);
    AcntNameLabel->setWordWrap(fontMetrics().horizontalAdvance(nameText) > labelWidth);
    EditAcntName = MakeFramedEdit(this, QStringLiteral("EditAcntName"),
                                  QRect(editLeft, 43, right - editLeft, 22));
    URLLabel = MakeFormLabel(this, QStringLiteral("URLLabel"), urlText, Qt::AlignRight);
    URLLabel->setGeometry(left, 74, labelWidth, 28);
    URLLabel->setWordWrap(fontMetrics().horizontalAdvance(urlText) > labelWidth);
    EditURL =
        MakeFramedEdit(this, QStringLiteral("EditURL"), QRect(editLeft, 77, right - editLeft, 22));
    CheckOnlyNew =
        MakeCheckBox(this, QStringLiteral("CheckOnlyNew"), LangText("AcntSet", "OnlyNew"));
    const int wanted = CheckOnlyNew->sizeHint().width();
    const int boxLeft = wanted <= right - editLeft ? editLeft : left;
    CheckOnlyNew->setGeometry(boxLeft, 112, std::min(wanted, right - boxLeft), 20);

    OKBtn = MakePictureButton(this, QStringLiteral("OKBtn"), LangText("Buttons", "OK"),
                              QPoint(right - 98 - 8 - 98, height() - 12 - 33));
    CancelBtn = MakePictureButton(this, QStringLiteral("CancelBtn"), LangText("Buttons", "Cancel"),
                                  QPoint(right - 98, height() - 12 - 33));
    OKBtn->OnClick = [this](TMyButton*, int, int) { OKBtnClick(); };
    CancelBtn->OnClick = [this](TMyButton*, int, int) { CancelBtnClick(); };
    discovery_ = std::make_unique<TFeedDiscoveryForm>();
    Discovery = discovery_.get();
}

TRSSAccountForm::~TRSSAccountForm() = default;

bool TRSSAccountForm::EditAccount(const TAcnt& acnt) {
    copy_ = acnt;
    EditAcntName->setText(QString::fromStdU16String(copy_.AcntName));
    EditURL->setText(QString::fromStdU16String(copy_.URL));
    CheckOnlyNew->setChecked(copy_.OnlyNew);
    EditAcntName->setFocus();
    return exec() == QDialog::Accepted;
}

void TRSSAccountForm::showEvent(QShowEvent* e) {
    if (QWidget* settings = SettingsWindow())
        move(CenteredOver(settings->geometry(), size()));
    else
        move(ThirdDown(WorkArea(), size()));
    TSkinnedForm::showEvent(e);
}

void TRSSAccountForm::OKBtnClick() {
    if (!IsValidName(EditAcntName->text().toStdU16String())) {
        Inform(2, 2, this);
        EditAcntName->setFocus();
        EditAcntName->selectAll();
        return;
    }
    if (EditURL->text().isEmpty()) {
        Inform(21, 2, this);
        EditURL->setFocus();
        return;
    }
    // A changed address is looked at first: a web page's own feed is offered
    // in its place, and one that can't be read is saved only on insistence.
    // An address left as it was is not fetched again.
    if (EditURL->text().toStdU16String() != copy_.URL) {
        const std::optional<std::u16string> found =
            Discovery->FindFeed(this, EditURL->text().toStdU16String());
        if (!found) {
            EditURL->setFocus();
            return;
        }
        EditURL->setText(QString::fromStdU16String(*found));
    }
    try {
        SaveRSSAccount(copy_.AcntNo, EditAcntName->text(), EditURL->text(),
                       CheckOnlyNew->isChecked());
    } catch (const std::exception& failure) {
        ShowWriteFailure(this, failure);
        return;
    }
    try {
        LoadAccounts();
    } catch (const std::exception& failure) {
        // The feed is saved and the table rebuilt; only the tidy write-back
        // of the load failed.
        ShowWriteFailure(this, failure);
    }
    accept();
}

void TRSSAccountForm::CancelBtnClick() {
    reject();
}

void TRSSAccountForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
        TSkinnedForm::keyPressEvent(e); // Escape cancels
        return;
    }
    // Enter moves on; on the last control it confirms.
    if (focusWidget() == CheckOnlyNew)
        OKBtnClick();
    else
        focusNextChild();
}
