#pragma once
// The editor of one existing RSS feed: its name, its address and whether
// only new items are reported. Opened modally from the settings window;
// created once at start and reused. Main thread.

#include "core/Account.h"
#include "ui/SkinnedForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TMyButton;

class TRSSAccountForm : public TSkinnedForm {
    Q_OBJECT
public:
    TRSSAccountForm();

    // Shows a copy of the feed modally; true when it was saved.
    bool EditAccount(const TAcnt& acnt);

    void OKBtnClick();
    void CancelBtnClick();

    QLabel* AcntNameLabel;
    QLineEdit* EditAcntName;
    QLabel* URLLabel;
    QLineEdit* EditURL;
    QCheckBox* CheckOnlyNew;
    TMyButton* OKBtn;
    TMyButton* CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TAcnt copy_;
};
