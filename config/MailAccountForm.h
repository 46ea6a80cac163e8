#pragma once
// The editor of one existing mail account: identity, incoming server and
// outgoing server with the signature. Opened modally from the settings
// window; created once at start and reused. Main thread.

#include "config/MailAccountInput.h"
#include "ui/SkinnedForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class TMyButton;

class TMailAccountForm : public TSkinnedForm {
    Q_OBJECT
public:
    TMailAccountForm();

    // Shows a copy of the account modally; true when it was saved.
    bool EditAccount(const TAcnt& acnt);

    // Names the account's protocol in the server and port labels: the first
    // "POP3" becomes "IMAP" for an IMAP account, and back again.
    void RelabelProtocol();
    void ShowPage(TMailAccountPage page);
    TMailAccountPage CurrentPage() const;
    // What the controls hold now.
    TMailAccountInput Input() const;
    // The edit a failed check points at.
    QLineEdit* FieldEdit(TMailAccountField field) const;

    void OKBtnClick();
    void CancelBtnClick();

    TMyButton* AcntBtn;
    TMyButton* POPBtn;
    TMyButton* SMTPBtn;
    TMyButton* OKBtn;
    TMyButton* CancelBtn;
    QStackedWidget* SettingsPages;
    QWidget* AcntPage;
    QWidget* POPPage;
    QWidget* SMTPPage;

    QLabel* AcntNameLabel;
    QLineEdit* EditAcntName;
    QLabel* FullNameLabel;
    QLineEdit* EditFullName;
    QLabel* AddrLabel;
    QLineEdit* EditAddr;
    QLabel* OrgLabel;
    QLineEdit* EditOrg;
    QLabel* ReplyToLabel;
    QLineEdit* EditReplyTo;
    QLabel* AutoCCLabel;
    QLineEdit* EditAutoCC;
    QLabel* AutoBCCLabel;
    QLineEdit* EditAutoBCC;

    QLabel* ProtocolLabel;
    QLabel* TypeLabel;
    QLabel* POPServerLabel;
    QLineEdit* EditPOPServer;
    QLabel* POPPortLabel;
    QLineEdit* EditPOPPort;
    QCheckBox* CheckSSL;
    QLabel* POPUserLabel;
    QLineEdit* EditPOPUser;
    QLabel* POPPassLabel;
    QLineEdit* EditPOPPass;
    QCheckBox* CheckOnlyNew;
    // IMAP accounts only.
    QCheckBox* CheckPush;

    QLabel* SMTPServerLabel;
    QLineEdit* EditSMTPServer;
    QLabel* SMTPPortLabel;
    QLineEdit* EditSMTPPort;
    QCheckBox* CheckTLS;
    QCheckBox* CheckSMTPAuth;
    QLabel* SMTPUserLabel;
    QLineEdit* EditSMTPUser;
    QLabel* SMTPPassLabel;
    QLineEdit* EditSMTPPass;
    QCheckBox* CheckQuote;
    QLabel* SignLabel;
    QPlainTextEdit* EditSign;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildAcntPage();
    void BuildPOPPage();
    void BuildSMTPPage();
    void UpdateSMTPLogin();
    void Fill(const TMailAccountInput& input);

    TAcnt copy_;
    QWidget* tabMarker_;
};
