#pragma once
// The editor of one existing RSS feed: its name, its address and whether
// only new items are reported. Opened modally from the settings window;
// created once at start and reused. Main thread.

#include "core/Account.h"
#include "ui/SkinnedForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class TFeedDiscoveryForm;
class TMyButton;

class TRSSAccountForm : public TSkinnedForm {
    Q_OBJECT
public:
    TRSSAccountForm();
    ~TRSSAccountForm() override;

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
    // Looks at a changed address before it is saved (a window of its own).
    TFeedDiscoveryForm* Discovery;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::unique_ptr<TFeedDiscoveryForm> discovery_;
    TAcnt copy_;
};
