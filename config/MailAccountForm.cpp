#include "config/MailAccountForm.h"

#include "config/AccountSectionWrite.h"
#include "config/FormControls.h"
#include "config/SettingsWindowRef.h"
#include "core/AccountKeys.h"
#include "core/Accounts.h"
#include "core/SignatureFile.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace {

constexpr int PageLeft = 10;
constexpr int PageTop = 64;
constexpr int PageWidth = 347;
constexpr int PageHeight = 318;
constexpr int RowHeight = 30;
constexpr int EditHeight = 22;
constexpr int PortWidth = 64;
// The label column is as wide as its longest text, within these bounds; a
// longer text wraps onto a second line of its row.
constexpr int MinLabelWidth = 90;
constexpr int MaxLabelWidth = 150;

QString Text(const char* key) {
    return LangText("AcntSet", QString::fromLatin1(key));
}

// The rows of one page: right-aligned labels in a column, edits beside them.
class PageRows {
public:
    PageRows(QWidget* page, int labelWidth) : page_(page), labelWidth_(labelWidth) {}
    int EditLeft() const { return labelWidth_ + 8; }
    int Top() const { return top_; }

    QLabel* Label(const QString& name, const QString& text, int height = RowHeight) {
        QLabel* l = MakeFormLabel(page_, name, text, Qt::AlignRight);
        l->setWordWrap(l->fontMetrics().horizontalAdvance(text) > labelWidth_);
        l->setGeometry(0, top_, labelWidth_, std::min(height, RowHeight));
        return l;
    }
    QLineEdit* Edit(const QString& name, int width = 0) {
        const int w = width ? width : PageWidth - EditLeft();
        return MakeFramedEdit(
            page_, name, QRect(EditLeft(), top_ + (RowHeight - EditHeight) / 2, w, EditHeight));
    }
    QCheckBox* Check(const QString& name, const QString& text) {
        QCheckBox* box = MakeCheckBox(page_, name, text);
        const int wanted = box->sizeHint().width();
        // Beside the label column when the text fits there, else the full width.
        const int left = wanted <= PageWidth - EditLeft() ? EditLeft() : 0;
        box->setGeometry(left, top_ + (RowHeight - 20) / 2, std::min(wanted, PageWidth - left), 20);
        return box;
    }
    void Next(int height = RowHeight) { top_ += height; }

private:
    QWidget* page_;
    int labelWidth_;
    int top_ = 6;
};

} // namespace

TMailAccountForm::TMailAccountForm() : TSkinnedForm(nullptr, QSize(367, 435)) {
    setObjectName(QStringLiteral("MailAccountForm"));
    setModal(true);
    SetTitle(Text("Title"));

    const int tabWidth = (PageWidth - 2 * 6) / 3;
    auto tab = [&](const char* name, const char* key, int index) {
        auto* b = new TMyButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(PageLeft + index * (tabWidth + 6), 30, tabWidth, 26);
        b->SetCaption(Text(key));
        return b;
    };
    AcntBtn = tab("AcntBtn", "Acnt", 0);
    POPBtn = tab("POPBtn", "POP", 1);
    SMTPBtn = tab("SMTPBtn", "SMTP", 2);
    AcntBtn->OnClick = [this](TMyButton*, int, int) { ShowPage(TMailAccountPage::Acnt); };
    POPBtn->OnClick = [this](TMyButton*, int, int) { ShowPage(TMailAccountPage::POP); };
    SMTPBtn->OnClick = [this](TMyButton*, int, int) { ShowPage(TMailAccountPage::SMTP); };
    tabMarker_ = new QWidget(this);
    tabMarker_->setObjectName(QStringLiteral("TabMarker"));
    tabMarker_->setAutoFillBackground(true);
    QPalette markerPalette = tabMarker_->palette();
    markerPalette.setColor(QPalette::Window, QColor(52, 101, 164));
    tabMarker_->setPalette(markerPalette);

    SettingsPages = new QStackedWidget(this);
    SettingsPages->setObjectName(QStringLiteral("SettingsPages"));
    SettingsPages->setGeometry(PageLeft, PageTop, PageWidth, PageHeight);
    BuildAcntPage();
    BuildPOPPage();
    BuildSMTPPage();

    OKBtn = MakePictureButton(this, QStringLiteral("OKBtn"), LangText("Buttons", "OK"),
                              QPoint(width() - 10 - 98 - 8 - 98, height() - 10 - 33));
    CancelBtn = MakePictureButton(this, QStringLiteral("CancelBtn"), LangText("Buttons", "Cancel"),
                                  QPoint(width() - 10 - 98, height() - 10 - 33));
    OKBtn->OnClick = [this](TMyButton*, int, int) { OKBtnClick(); };
    CancelBtn->OnClick = [this](TMyButton*, int, int) { CancelBtnClick(); };
    ShowPage(TMailAccountPage::Acnt);
}

void TMailAccountForm::BuildAcntPage() {
    AcntPage = new QWidget(SettingsPages);
    AcntPage->setObjectName(QStringLiteral("AcntPage"));
    SettingsPages->addWidget(AcntPage);
    const QStringList labels = {Text("AcntName"), Text("FullName"), Text("Addr"),   Text("Org"),
                                Text("ReplyTo"),  Text("AutoCC"),   Text("AutoBCC")};
    PageRows rows(AcntPage, std::clamp(WidestText(this, labels) + 4, MinLabelWidth, MaxLabelWidth));
    auto row = [&](const char* name, const char* key, QLabel*& label, QLineEdit*& edit) {
        label = rows.Label(QString::fromLatin1(name) + QStringLiteral("Label"), Text(key));
        edit = rows.Edit(QStringLiteral("Edit") + QString::fromLatin1(name));
        rows.Next();
    };
    row("AcntName", "AcntName", AcntNameLabel, EditAcntName);
    row("FullName", "FullName", FullNameLabel, EditFullName);
    row("Addr", "Addr", AddrLabel, EditAddr);
    row("Org", "Org", OrgLabel, EditOrg);
    row("ReplyTo", "ReplyTo", ReplyToLabel, EditReplyTo);
    row("AutoCC", "AutoCC", AutoCCLabel, EditAutoCC);
    row("AutoBCC", "AutoBCC", AutoBCCLabel, EditAutoBCC);
}

void TMailAccountForm::BuildPOPPage() {
    POPPage = new QWidget(SettingsPages);
    POPPage->setObjectName(QStringLiteral("POPPage"));
    SettingsPages->addWidget(POPPage);
    // "POP3" may become "IMAP": the column leaves room for the wider name.
    QStringList labels = {Text("Protocol"), Text("POPServer"), Text("POPPort"), Text("User"),
                          Text("Pass")};
    for (const QString& l : QStringList(labels))
        labels.append(QString(l).replace(QStringLiteral("POP3"), QStringLiteral("IMAP")));
    PageRows rows(POPPage, std::clamp(WidestText(this, labels) + 4, MinLabelWidth, MaxLabelWidth));

    ProtocolLabel = rows.Label(QStringLiteral("ProtocolLabel"), Text("Protocol"));
    TypeLabel = MakeFormLabel(POPPage, QStringLiteral("TypeLabel"), QString());
    QFont bold = TypeLabel->font();
    bold.setBold(true);
    TypeLabel->setFont(bold);
    TypeLabel->setGeometry(rows.EditLeft() + 4, rows.Top(), PageWidth - rows.EditLeft() - 4,
                           RowHeight);
    rows.Next();
    POPServerLabel = rows.Label(QStringLiteral("POPServerLabel"), Text("POPServer"));
    EditPOPServer = rows.Edit(QStringLiteral("EditPOPServer"));
    rows.Next();
    POPPortLabel = rows.Label(QStringLiteral("POPPortLabel"), Text("POPPort"));
    EditPOPPort = rows.Edit(QStringLiteral("EditPOPPort"), PortWidth);
    MakeDigitsOnly(EditPOPPort, 5);
    rows.Next();
    CheckSSL = rows.Check(QStringLiteral("CheckSSL"), Text("SSL"));
    rows.Next();
    POPUserLabel = rows.Label(QStringLiteral("POPUserLabel"), Text("User"));
    EditPOPUser = rows.Edit(QStringLiteral("EditPOPUser"));
    rows.Next();
    POPPassLabel = rows.Label(QStringLiteral("POPPassLabel"), Text("Pass"));
    EditPOPPass = rows.Edit(QStringLiteral("EditPOPPass"));
    MakeMasked(EditPOPPass);
    rows.Next();
    CheckOnlyNew = rows.Check(QStringLiteral("CheckOnlyNew"), Text("OnlyNew"));
    rows.Next();
    CheckPush = rows.Check(QStringLiteral("CheckPush"), Text("Push"));
}

void TMailAccountForm::BuildSMTPPage() {
    SMTPPage = new QWidget(SettingsPages);
    SMTPPage->setObjectName(QStringLiteral("SMTPPage"));
    SettingsPages->addWidget(SMTPPage);
    const QStringList labels = {Text("SMTPServer"), Text("SMTPPort"), Text("User"), Text("Pass"),
                                Text("Sign")};
    PageRows rows(SMTPPage, std::clamp(WidestText(this, labels) + 4, MinLabelWidth, MaxLabelWidth));

    SMTPServerLabel = rows.Label(QStringLiteral("SMTPServerLabel"), Text("SMTPServer"));
    EditSMTPServer = rows.Edit(QStringLiteral("EditSMTPServer"));
    rows.Next();
    SMTPPortLabel = rows.Label(QStringLiteral("SMTPPortLabel"), Text("SMTPPort"));
    EditSMTPPort = rows.Edit(QStringLiteral("EditSMTPPort"), PortWidth);
    MakeDigitsOnly(EditSMTPPort, 5);
    rows.Next();
    CheckTLS = rows.Check(QStringLiteral("CheckTLS"), Text("TLS"));
    rows.Next();
    CheckSMTPAuth = rows.Check(QStringLiteral("CheckSMTPAuth"), Text("Auth"));
    rows.Next();
    SMTPUserLabel = rows.Label(QStringLiteral("SMTPUserLabel"), Text("User"));
    EditSMTPUser = rows.Edit(QStringLiteral("EditSMTPUser"));
    rows.Next();
    SMTPPassLabel = rows.Label(QStringLiteral("SMTPPassLabel"), Text("Pass"));
    EditSMTPPass = rows.Edit(QStringLiteral("EditSMTPPass"));
    MakeMasked(EditSMTPPass);
    rows.Next();
    CheckQuote = rows.Check(QStringLiteral("CheckQuote"), Text("Quote"));
    rows.Next();
    SignLabel = rows.Label(QStringLiteral("SignLabel"), Text("Sign"));
    SignLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    SignLabel->move(SignLabel->x(), SignLabel->y() + 6);
    EditSign = new QPlainTextEdit(SMTPPage);
    EditSign->setObjectName(QStringLiteral("EditSign"));
    EditSign->setGeometry(rows.EditLeft(), rows.Top() + 4, PageWidth - rows.EditLeft(),
                          PageHeight - rows.Top() - 6);
    EditSign->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditSign->setTabChangesFocus(true);

    for (QCheckBox* box : {CheckSMTPAuth, CheckSSL, CheckTLS})
        connect(box, &QCheckBox::clicked, this, [this]() { UpdateSMTPLogin(); });
}

void TMailAccountForm::UpdateSMTPLogin() {
    EditSMTPUser->setEnabled(CheckSMTPAuth->isChecked());
    EditSMTPPass->setEnabled(CheckSMTPAuth->isChecked());
}

void TMailAccountForm::ShowPage(TMailAccountPage page) {
    QWidget* pages[] = {AcntPage, POPPage, SMTPPage};
    TMyButton* tabs[] = {AcntBtn, POPBtn, SMTPBtn};
    const int index = static_cast<int>(page);
    SettingsPages->setCurrentWidget(pages[index]);
    for (int i = 0; i < 3; ++i) {
        QPalette pal = tabs[i]->palette();
        pal.setColor(QPalette::WindowText, i == index ? QColor(52, 101, 164) : QColor(64, 64, 64));
        tabs[i]->setPalette(pal);
    }
    const QRect tabRect = tabs[index]->geometry();
    tabMarker_->setGeometry(tabRect.left() + 8, tabRect.bottom() - 1, tabRect.width() - 16, 2);
}

TMailAccountPage TMailAccountForm::CurrentPage() const {
    QWidget* current = SettingsPages->currentWidget();
    return current == POPPage    ? TMailAccountPage::POP
           : current == SMTPPage ? TMailAccountPage::SMTP
                                 : TMailAccountPage::Acnt;
}

QLineEdit* TMailAccountForm::FieldEdit(TMailAccountField field) const {
    switch (field) {
    case TMailAccountField::AcntName:
        return EditAcntName;
    case TMailAccountField::FullName:
        return EditFullName;
    case TMailAccountField::Addr:
        return EditAddr;
    case TMailAccountField::ReplyTo:
        return EditReplyTo;
    case TMailAccountField::AutoCC:
        return EditAutoCC;
    case TMailAccountField::AutoBCC:
        return EditAutoBCC;
    case TMailAccountField::POPUser:
        return EditPOPUser;
    case TMailAccountField::SMTPUser:
        return EditSMTPUser;
    case TMailAccountField::POPServer:
        return EditPOPServer;
    case TMailAccountField::SMTPServer:
        return EditSMTPServer;
    case TMailAccountField::POPPort:
        return EditPOPPort;
    case TMailAccountField::SMTPPort:
        return EditSMTPPort;
    }
    return EditAcntName;
}

void TMailAccountForm::RelabelProtocol() {
    const QString type = TypeLabel->text();
    const QString other =
        type == QStringLiteral("POP3") ? QStringLiteral("IMAP") : QStringLiteral("POP3");
    for (QLabel* label : {POPServerLabel, POPPortLabel}) {
        QString text = label->text();
        const qsizetype at = text.indexOf(other);
        if (at >= 0) {
            text.replace(at, other.size(), type);
            label->setText(text);
        }
    }
}

void TMailAccountForm::Fill(const TMailAccountInput& in) {
    EditAcntName->setText(in.AcntName);
    EditFullName->setText(in.FullName);
    EditAddr->setText(in.Addr);
    EditOrg->setText(in.Org);
    EditReplyTo->setText(in.ReplyTo);
    EditAutoCC->setText(in.AutoCC);
    EditAutoBCC->setText(in.AutoBCC);
    TypeLabel->setText(in.Protocol);
    EditPOPServer->setText(in.POPServer);
    EditPOPPort->setText(in.POPPort);
    CheckSSL->setChecked(in.SSL);
    EditPOPUser->setText(in.POPUser);
    EditPOPPass->setText(in.POPPass);
    CheckOnlyNew->setChecked(in.OnlyNew);
    CheckPush->setChecked(in.Push);
    // Push is IDLE, which only IMAP has.
    CheckPush->setVisible(in.Protocol == QStringLiteral("IMAP"));
    EditSMTPServer->setText(in.SMTPServer);
    EditSMTPPort->setText(in.SMTPPort);
    CheckTLS->setChecked(in.TLS);
    CheckSMTPAuth->setChecked(in.SMTPAuth);
    EditSMTPUser->setText(in.SMTPUser);
    EditSMTPPass->setText(in.SMTPPass);
    CheckQuote->setChecked(in.Quote);
}

TMailAccountInput TMailAccountForm::Input() const {
    TMailAccountInput in;
    in.AcntName = EditAcntName->text();
    in.FullName = EditFullName->text();
    in.Addr = EditAddr->text();
    in.Org = EditOrg->text();
    in.ReplyTo = EditReplyTo->text();
    in.AutoCC = EditAutoCC->text();
    in.AutoBCC = EditAutoBCC->text();
    in.Protocol = TypeLabel->text();
    in.POPServer = EditPOPServer->text();
    in.POPPort = EditPOPPort->text();
    in.SSL = CheckSSL->isChecked();
    in.POPUser = EditPOPUser->text();
    in.POPPass = EditPOPPass->text();
    in.OnlyNew = CheckOnlyNew->isChecked();
    in.Push = CheckPush->isChecked();
    in.SMTPServer = EditSMTPServer->text();
    in.SMTPPort = EditSMTPPort->text();
    in.TLS = CheckTLS->isChecked();
    in.SMTPAuth = CheckSMTPAuth->isChecked();
    in.SMTPUser = EditSMTPUser->text();
    in.SMTPPass = EditSMTPPass->text();
    in.Quote = CheckQuote->isChecked();
    in.Signature = EditSign->toPlainText();
    in.SignatureKept = EditSign->isReadOnly();
    return in;
}

bool TMailAccountForm::EditAccount(const TAcnt& acnt) {
    copy_ = acnt;
    Fill(TMailAccountInput::FromAccount(copy_));
    RelabelProtocol();
    // Read as the reply reads it: a FIFO or a huge file there must not hold
    // the window. Only a text shown whole may be saved over its file; any
    // other is kept as it is, and the box says so instead of editing it.
    const TSignatureFileRead signature =
        ReadSignatureFile(SignatureFileName(copy_.AcntNo), kReplySignatureCap);
    const bool editable =
        signature.Outcome == TSignatureRead::Missing || signature.Outcome == TSignatureRead::Whole;
    EditSign->setPlainText(editable ? SignatureText(signature.Lines) : QString());
    EditSign->setReadOnly(!editable);
    EditSign->setPlaceholderText(editable ? QString() : Text("SignKept"));
    UpdateSMTPLogin();
    ShowPage(TMailAccountPage::Acnt);
    EditAcntName->setFocus();
    return exec() == QDialog::Accepted;
}

void TMailAccountForm::showEvent(QShowEvent* e) {
    if (QWidget* settings = SettingsWindow())
        move(CenteredOver(settings->geometry(), size()));
    else
        move(ThirdDown(WorkArea(), size()));
    TSkinnedForm::showEvent(e);
}

void TMailAccountForm::OKBtnClick() {
    const TMailAccountInput in = Input();
    if (const std::optional<TFailedCheck> failed = FirstFailedCheck(in)) {
        Inform(failed->Message, 2, this);
        ShowPage(failed->Page);
        QLineEdit* edit = FieldEdit(failed->Field);
        edit->setFocus();
        if (failed->SelectText)
            edit->selectAll();
        else
            edit->deselect();
        return;
    }
    try {
        SaveMailAccount(copy_.AcntNo, in);
    } catch (const std::exception& failure) {
        ShowWriteFailure(this, failure);
        return;
    }
    try {
        LoadAccounts();
    } catch (const std::exception& failure) {
        // The account is saved and the table rebuilt; only the tidy
        // write-back of the load failed.
        ShowWriteFailure(this, failure);
    }
    accept();
}

void TMailAccountForm::CancelBtnClick() {
    reject();
}

void TMailAccountForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
        TSkinnedForm::keyPressEvent(e); // Escape cancels
        return;
    }
    // Enter moves on; in the last field of the page it confirms.
    QWidget* last = CurrentPage() == TMailAccountPage::Acnt ? static_cast<QWidget*>(EditAutoBCC)
                    : CurrentPage() == TMailAccountPage::POP
                        ? (!CheckPush->isHidden() ? static_cast<QWidget*>(CheckPush)
                                                  : static_cast<QWidget*>(CheckOnlyNew))
                        : static_cast<QWidget*>(EditSign);
    if (focusWidget() == last)
        OKBtnClick();
    else
        focusNextChild();
}
