#pragma once
// The new-account wizard: a mail account in four pages (names and address,
// servers proposed from the mail-server directory, user name and password, a
// last word) or an RSS feed in one. Created once at start; opened by the
// settings window's Add button and by the first start without accounts.
// Main thread only.

#include "config/NewAccountProposals.h"
#include "ui/SkinnedForm.h"

#include <memory>

#include <QList>
#include <QPixmap>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class TFeedDiscoveryForm;
class TMyButton;

class TAddAccountForm : public TSkinnedForm {
    Q_OBJECT
public:
    // directoryFile: the mail-server directory; the shipped one when empty.
    explicit TAddAccountForm(std::u16string directoryFile = std::u16string());
    ~TAddAccountForm() override;

    // Shows the wizard modally from its first page. Returns the number of the
    // account it created, or 0 when it was closed without creating one.
    int Execute();

    // Protocol p (0 POP3, 1 IMAP) for the incoming server: proposes its port
    // and server and names it in the two field labels.
    void ApplyProtocol(int p);

    // The page buttons' actions; Enter on a page's last field runs them too.
    void NextBtn0Click();
    void NextBtnM1Click();
    void NextBtnM2Click();
    void NextBtnM3Click();
    void FinishBtnM4Click();
    void FinishBtnR1Click();
    void BackBtnClick(QWidget* page);
    void CancelBtnClick();

    QStackedWidget* Steps;
    QWidget* Step0;
    QWidget* StepM1;
    QWidget* StepM2;
    QWidget* StepM3;
    QWidget* StepM4;
    QWidget* StepR1;
    QList<QPixmap> ButtonImages;

    QLabel* TxtLabel0;
    QLabel* TxtLabel0x;
    QRadioButton* CheckEMail;
    QRadioButton* CheckRSS;
    TMyButton* CancelBtn0;
    TMyButton* NextBtn0;

    QLabel* TxtLabelM1;
    QLabel* MailAcntNameLabel;
    QLineEdit* EditMailAcntName;
    QLabel* FullNameLabel;
    QLineEdit* EditFullName;
    QLabel* AddrLabel;
    QLineEdit* EditAddr;
    TMyButton* CancelBtnM1;
    TMyButton* BackBtnM1;
    TMyButton* NextBtnM1;

    QLabel* TxtLabelM2;
    QLabel* TxtLabelM2x;
    QLabel* ProtocolLabel;
    QComboBox* EditProtocol;
    QLabel* POPServerLabel;
    QLineEdit* EditPOPServer;
    QLabel* POPPortLabel;
    QLineEdit* EditPOPPort;
    QLabel* SMTPServerLabel;
    QLineEdit* EditSMTPServer;
    QLabel* SMTPPortLabel;
    QLineEdit* EditSMTPPort;
    QCheckBox* CheckSMTPAuth;
    TMyButton* CancelBtnM2;
    TMyButton* BackBtnM2;
    TMyButton* NextBtnM2;

    QLabel* TxtLabelM3;
    QLabel* UserLabel;
    QLineEdit* EditUser;
    QLabel* PassLabel;
    QLineEdit* EditPass;
    TMyButton* CancelBtnM3;
    TMyButton* BackBtnM3;
    TMyButton* NextBtnM3;

    QLabel* TxtLabelM4;
    QLabel* TxtLabelM4x;
    QLabel* TxtLabelM4xx;
    QLineEdit* HiddenEdit4;
    TMyButton* CancelBtnM4;
    TMyButton* BackBtnM4;
    TMyButton* FinishBtnM4;

    QLabel* TxtLabelR1;
    QLabel* RSSAcntNameLabel;
    QLineEdit* EditRSSAcntName;
    QLabel* URLLabel;
    QLineEdit* EditURL;
    TMyButton* CancelBtnR1;
    TMyButton* BackBtnR1;
    TMyButton* FinishBtnR1;
    // Looks at the feed's address before the feed is stored (a window of
    // its own).
    TFeedDiscoveryForm* Discovery;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    QWidget* AddPage(const QString& name);
    QLabel* AddText(QWidget* page, const QString& name, QRect geometry, const QString& text);
    QLineEdit* AddField(QWidget* page, const QString& editName, const QString& labelName,
                        QLabel*& label, const QString& caption, int top, int editWidth = 240);
    TMyButton* AddButton(QWidget* page, const QString& name, int firstImage, const QString& caption,
                         int left);
    void AddPageButtons(QWidget* page, const QString& suffix, bool back, bool finish);
    void FitFieldColumn(QWidget* page);
    void ShowPage(QWidget* page, QWidget* focus);
    // Shows message n and puts the focus (and the selection) into the field.
    void Fail(int message, QWidget* field, bool select);
    void Finish(int acntNo);
    // A failed write of settings.ini: the error is shown, the wizard stays.
    void ShowWriteError(const std::exception& e);
    TServerFields ServerFields() const;
    void SetServerFields(const TServerFields& fields);
    void RelabelProtocol(int p);

    std::unique_ptr<TFeedDiscoveryForm> discovery_;
    TNewAccountProposals proposals_;
    int result_ = 0;
};

// The wizard, created once at start (null before and after): the settings
// window's Add button and the first start without accounts open it.
extern TAddAccountForm* AddAccountForm;
// AddAccountForm->Execute(), or 0 when the wizard does not exist.
int ExecuteAddAccountForm();

// The text with the first occurrence of `from` (case-sensitive) replaced.
QString ReplaceFirst(const QString& text, const QString& from, const QString& to);
