#pragma once
// The prompt for a password the account table lacks, shown when the worker
// needs it to log in. Created once at start and reused; main thread only.

#include "ui/SkinnedForm.h"

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class TMyButton;

class TPasswordForm : public TSkinnedForm {
    Q_OBJECT
public:
    TPasswordForm();

    // Shows the prompt modally for the account at `position` of AccountTable;
    // kind 'P' (POP3), 'I' (IMAP) or 'S' (SMTP). True when the user gave a
    // password with OK: it is then in the entry (POPPass for 'P' and 'I',
    // SMTPPass for 'S'), and in settings.ini when "Remember" was ticked. A
    // failed write of settings.ini is shown to the user and still returns
    // true, the password being in the table already. False, with nothing
    // changed, for Cancel, an unknown position or kind, or while the prompt
    // is already open.
    bool AskPassword(int32_t position, char kind);

    QLabel* TxtLabel;
    QLineEdit* EditPass;
    QCheckBox* CheckRemember;
    QLabel* RememberLabel;
    QCheckBox* CheckUse;
    QLabel* UseLabel;
    TMyButton* OKBtn;
    TMyButton* CancelBtn;

    void OKBtnClick();
    void CancelBtnClick();

    // Pixels kept free at the right end of the title strip.
    static constexpr int CaptRightMargin = 8;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // SetTitle, with a title too long for the strip shortened there.
    void ShowTitle(const QString& title);
};
