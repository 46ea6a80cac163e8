#include "config/AddAccountForm.h"

#include "config/FeedDiscoveryForm.h"
#include "config/MailServerDirectory.h"
#include "config/SettingsWindowRef.h"
#include "core/Accounts.h"
#include "core/TextUtils.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStackedWidget>
#include <algorithm>
#include <exception>

namespace {

constexpr QSize kClientSize(423, 338);
constexpr int kTextLeft = 24;
constexpr int kTextWidth = 375;
constexpr int kLabelWidth = 128;
constexpr int kEditLeft = kTextLeft + kLabelWidth + 8;
constexpr int kButtonTop = 272; // in the page, below the title strip
constexpr QSize kButtonSize(98, 33);
constexpr int kPortWidth = 60;
// The field names may take this much more room before the edits get narrow.
constexpr int kMaxLabelGrowth = 110;

// Masked passwords show a round dot for every character, whatever the
// desktop's style would choose.
class DotPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x25CF;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

std::u16string Text(const QLineEdit* edit) {
    return edit->text().toStdU16String();
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

} // namespace

TAddAccountForm* AddAccountForm = nullptr;

int ExecuteAddAccountForm() {
    return AddAccountForm ? AddAccountForm->Execute() : 0;
}

QString ReplaceFirst(const QString& text, const QString& from, const QString& to) {
    qsizetype at = from.isEmpty() ? -1 : text.indexOf(from, 0, Qt::CaseSensitive);
    if (at < 0)
        return text;
    QString result = text;
    result.replace(at, from.size(), to);
    return result;
}

TAddAccountForm::TAddAccountForm(std::u16string directoryFile)
    : TSkinnedForm(nullptr, kClientSize),
      proposals_(directoryFile.empty() ? TMailServerDirectory::DefaultFileName()
                                       : std::move(directoryFile)) {
    setObjectName(QStringLiteral("AddAccountForm"));
    setModal(true);
    SetTitle(LangText("AddAcnt", "Title"));
    for (int look = 0; look < 9; ++look)
        ButtonImages.append(Skin::ButtonFace(kButtonSize, look % 3));

    Steps = new QStackedWidget(this);
    Steps->setObjectName(QStringLiteral("Steps"));
    Steps->setGeometry(0, Skin::CaptionHeight, kClientSize.width(),
                       kClientSize.height() - Skin::CaptionHeight);

    // Step0: mail account or feed.
    Step0 = AddPage(QStringLiteral("Step0"));
    TxtLabel0 = AddText(Step0, QStringLiteral("TxtLabel0"), QRect(kTextLeft, 20, kTextWidth, 34),
                        LangText("AddAcnt", "Step0"));
    QFont bold = TxtLabel0->font();
    bold.setBold(true);
    TxtLabel0->setFont(bold);
    TxtLabel0x = AddText(Step0, QStringLiteral("TxtLabel0x"), QRect(kTextLeft, 60, kTextWidth, 62),
                         LangText("AddAcnt", "Step0x"));
    CheckEMail = new QRadioButton(LangText("AddAcnt", "CheckEMail"), Step0);
    CheckEMail->setObjectName(QStringLiteral("CheckEMail"));
    CheckEMail->setGeometry(kTextLeft + 24, 138, kTextWidth - 24, 22);
    CheckEMail->setChecked(true);
    CheckRSS = new QRadioButton(LangText("AddAcnt", "CheckRSS"), Step0);
    CheckRSS->setObjectName(QStringLiteral("CheckRSS"));
    CheckRSS->setGeometry(kTextLeft + 24, 168, kTextWidth - 24, 22);
    for (QWidget* w : {static_cast<QWidget*>(CheckEMail), static_cast<QWidget*>(CheckRSS)})
        w->installEventFilter(this);
    AddPageButtons(Step0, QStringLiteral("0"), false, false);

    // StepM1: names and address.
    StepM1 = AddPage(QStringLiteral("StepM1"));
    TxtLabelM1 = AddText(StepM1, QStringLiteral("TxtLabelM1"), QRect(kTextLeft, 20, kTextWidth, 48),
                         LangText("AddAcnt", "StepM1"));
    EditMailAcntName =
        AddField(StepM1, QStringLiteral("EditMailAcntName"), QStringLiteral("MailAcntNameLabel"),
                 MailAcntNameLabel, LangText("AcntSet", "AcntName"), 84);
    EditFullName = AddField(StepM1, QStringLiteral("EditFullName"), QStringLiteral("FullNameLabel"),
                            FullNameLabel, LangText("AcntSet", "FullName"), 118);
    EditAddr = AddField(StepM1, QStringLiteral("EditAddr"), QStringLiteral("AddrLabel"), AddrLabel,
                        LangText("AcntSet", "Addr"), 152);
    AddPageButtons(StepM1, QStringLiteral("M1"), true, false);

    // StepM2: the servers.
    StepM2 = AddPage(QStringLiteral("StepM2"));
    TxtLabelM2 = AddText(StepM2, QStringLiteral("TxtLabelM2"), QRect(kTextLeft, 12, kTextWidth, 34),
                         LangText("AddAcnt", "StepM2"));
    TxtLabelM2x = AddText(StepM2, QStringLiteral("TxtLabelM2x"),
                          QRect(kTextLeft, 48, kTextWidth, 34), LangText("AddAcnt", "StepM2x"));
    EditProtocol = new QComboBox(StepM2);
    EditProtocol->setObjectName(QStringLiteral("EditProtocol"));
    EditProtocol->addItems({QStringLiteral("POP3"), QStringLiteral("IMAP")});
    ProtocolLabel = AddText(StepM2, QStringLiteral("ProtocolLabel"),
                            QRect(kTextLeft, 90, kLabelWidth, 21), LangText("AcntSet", "Protocol"));
    ProtocolLabel->setWordWrap(false);
    EditProtocol->setGeometry(kEditLeft, 90, 80, 21);
    // Every account the wizard makes is a POP3 account; an IMAP account is
    // named so in settings.ini by hand.
    for (QWidget* w : {static_cast<QWidget*>(ProtocolLabel), static_cast<QWidget*>(EditProtocol)}) {
        w->hide();
        w->setEnabled(false);
    }
    EditProtocol->installEventFilter(this);
    connect(EditProtocol, &QComboBox::currentIndexChanged, this,
            [this](int index) { ApplyProtocol(index); });
    EditPOPServer =
        AddField(StepM2, QStringLiteral("EditPOPServer"), QStringLiteral("POPServerLabel"),
                 POPServerLabel, LangText("AcntSet", "POPServer"), 92);
    EditPOPPort = AddField(StepM2, QStringLiteral("EditPOPPort"), QStringLiteral("POPPortLabel"),
                           POPPortLabel, LangText("AcntSet", "POPPort"), 122, kPortWidth);
    EditSMTPServer =
        AddField(StepM2, QStringLiteral("EditSMTPServer"), QStringLiteral("SMTPServerLabel"),
                 SMTPServerLabel, LangText("AcntSet", "SMTPServer"), 152);
    EditSMTPPort = AddField(StepM2, QStringLiteral("EditSMTPPort"), QStringLiteral("SMTPPortLabel"),
                            SMTPPortLabel, LangText("AcntSet", "SMTPPort"), 182, kPortWidth);
    for (QLineEdit* port : {EditPOPPort, EditSMTPPort})
        port->setMaxLength(5);
    CheckSMTPAuth = new QCheckBox(LangText("AcntSet", "Auth"), StepM2);
    CheckSMTPAuth->setObjectName(QStringLiteral("CheckSMTPAuth"));
    CheckSMTPAuth->setGeometry(kEditLeft, 214, kClientSize.width() - kEditLeft - 12, 22);
    CheckSMTPAuth->installEventFilter(this);
    AddPageButtons(StepM2, QStringLiteral("M2"), true, false);

    // StepM3: user name and password.
    StepM3 = AddPage(QStringLiteral("StepM3"));
    TxtLabelM3 = AddText(StepM3, QStringLiteral("TxtLabelM3"), QRect(kTextLeft, 20, kTextWidth, 62),
                         LangText("AddAcnt", "StepM3"));
    EditUser = AddField(StepM3, QStringLiteral("EditUser"), QStringLiteral("UserLabel"), UserLabel,
                        LangText("AcntSet", "User"), 100);
    EditPass = AddField(StepM3, QStringLiteral("EditPass"), QStringLiteral("PassLabel"), PassLabel,
                        LangText("AcntSet", "Pass"), 134);
    auto* dots = new DotPasswordStyle();
    dots->setParent(EditPass);
    EditPass->setStyle(dots);
    EditPass->setEchoMode(QLineEdit::Password);
    AddPageButtons(StepM3, QStringLiteral("M3"), true, false);

    // StepM4: the last word before the account is stored.
    StepM4 = AddPage(QStringLiteral("StepM4"));
    TxtLabelM4 = AddText(StepM4, QStringLiteral("TxtLabelM4"), QRect(kTextLeft, 24, kTextWidth, 34),
                         LangText("AddAcnt", "StepM4"));
    TxtLabelM4->setFont(bold);
    TxtLabelM4x =
        AddText(StepM4, QStringLiteral("TxtLabelM4x"), QRect(kTextLeft, 70, kTextWidth, 48),
                QStringLiteral("  ") + LangText("AddAcnt", "StepM4x"));
    TxtLabelM4xx =
        AddText(StepM4, QStringLiteral("TxtLabelM4xx"), QRect(kTextLeft, 124, kTextWidth, 48),
                QStringLiteral("  ") + LangText("AddAcnt", "StepM4xx"));
    HiddenEdit4 = new QLineEdit(StepM4);
    HiddenEdit4->setObjectName(QStringLiteral("HiddenEdit4"));
    HiddenEdit4->setGeometry(0, 0, 0, 0);
    HiddenEdit4->setReadOnly(true);
    HiddenEdit4->installEventFilter(this);
    AddPageButtons(StepM4, QStringLiteral("M4"), true, true);

    // StepR1: the feed.
    StepR1 = AddPage(QStringLiteral("StepR1"));
    TxtLabelR1 = AddText(StepR1, QStringLiteral("TxtLabelR1"), QRect(kTextLeft, 20, kTextWidth, 48),
                         LangText("AddAcnt", "StepR1"));
    EditRSSAcntName =
        AddField(StepR1, QStringLiteral("EditRSSAcntName"), QStringLiteral("RSSAcntNameLabel"),
                 RSSAcntNameLabel, LangText("RSSAcnt", "AcntName"), 84);
    EditURL = AddField(StepR1, QStringLiteral("EditURL"), QStringLiteral("URLLabel"), URLLabel,
                       LangText("RSSAcnt", "URL"), 118);
    AddPageButtons(StepR1, QStringLiteral("R1"), true, true);

    discovery_ = std::make_unique<TFeedDiscoveryForm>();
    Discovery = discovery_.get();

    for (QWidget* page : {StepM1, StepM2, StepM3, StepR1})
        FitFieldColumn(page);
    Steps->setCurrentWidget(Step0);
}

TAddAccountForm::~TAddAccountForm() = default;

void TAddAccountForm::FitFieldColumn(QWidget* page) {
    // A language with longer field names pushes the edits to the right rather
    // than cutting the names; the edits give up that room on their right.
    int widest = 0;
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->buddy())
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()));
    const int shift = std::max(0, std::min(widest - kLabelWidth, kMaxLabelGrowth));
    for (QLabel* label : labels) {
        QWidget* edit = label->buddy();
        if (!edit)
            continue;
        label->resize(kLabelWidth + shift, label->height());
        QRect g = edit->geometry();
        g.moveLeft(g.left() + shift);
        if (g.width() > kPortWidth)
            g.setWidth(g.width() - shift);
        edit->setGeometry(g);
    }
    if (page == StepM2) {
        // The box stands under the edits, or takes the whole line when its
        // text needs it.
        QRect box = CheckSMTPAuth->geometry().adjusted(shift, 0, 0, 0);
        if (CheckSMTPAuth->sizeHint().width() > box.width())
            box.setLeft(kTextLeft);
        CheckSMTPAuth->setGeometry(box);
    }
}

QWidget* TAddAccountForm::AddPage(const QString& name) {
    auto* page = new QWidget();
    page->setObjectName(name);
    page->setAttribute(Qt::WA_TranslucentBackground);
    Steps->addWidget(page);
    return page;
}

QLabel* TAddAccountForm::AddText(QWidget* page, const QString& name, QRect geometry,
                                 const QString& text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QLineEdit* TAddAccountForm::AddField(QWidget* page, const QString& editName,
                                     const QString& labelName, QLabel*& label,
                                     const QString& caption, int top, int editWidth) {
    label = new QLabel(caption, page);
    label->setObjectName(labelName);
    label->setGeometry(kTextLeft, top, kLabelWidth, 21);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(editName);
    edit->setGeometry(kEditLeft, top, editWidth, 21);
    label->setBuddy(edit);
    edit->installEventFilter(this);
    return edit;
}

TMyButton* TAddAccountForm::AddButton(QWidget* page, const QString& name, int firstImage,
                                      const QString& caption, int left) {
    auto* b = new TMyButton(page);
    b->setObjectName(name);
    b->setGeometry(QRect(QPoint(left, kButtonTop), kButtonSize));
    b->SetImageList(&ButtonImages);
    b->SetIndexASimple(firstImage);
    b->SetIndexHiLited(firstImage + 1);
    b->SetIndexPressed(firstImage + 2);
    b->SetCaption(caption);
    b->SetCutBigLines(true);
    return b;
}

void TAddAccountForm::AddPageButtons(QWidget* page, const QString& suffix, bool back, bool finish) {
    TMyButton* cancel =
        AddButton(page, QStringLiteral("CancelBtn") + suffix, 0, LangText("Buttons", "Cancel"), 12);
    cancel->OnClick = [this](TMyButton*, int, int) { CancelBtnClick(); };
    if (back) {
        TMyButton* b = AddButton(page, QStringLiteral("BackBtn") + suffix, 3,
                                 LangText("Buttons", "Back"), 207);
        b->OnClick = [this, page](TMyButton*, int, int) { BackBtnClick(page); };
    }
    TMyButton* next =
        AddButton(page, (finish ? QStringLiteral("FinishBtn") : QStringLiteral("NextBtn")) + suffix,
                  6, LangText("Buttons", finish ? "Finish" : "Next"), 313);
    if (page == Step0) {
        CancelBtn0 = cancel;
        NextBtn0 = next;
        next->OnClick = [this](TMyButton*, int, int) { NextBtn0Click(); };
    } else if (page == StepM1) {
        CancelBtnM1 = cancel;
        BackBtnM1 = page->findChild<TMyButton*>(QStringLiteral("BackBtnM1"));
        NextBtnM1 = next;
        next->OnClick = [this](TMyButton*, int, int) { NextBtnM1Click(); };
    } else if (page == StepM2) {
        CancelBtnM2 = cancel;
        BackBtnM2 = page->findChild<TMyButton*>(QStringLiteral("BackBtnM2"));
        NextBtnM2 = next;
        next->OnClick = [this](TMyButton*, int, int) { NextBtnM2Click(); };
    } else if (page == StepM3) {
        CancelBtnM3 = cancel;
        BackBtnM3 = page->findChild<TMyButton*>(QStringLiteral("BackBtnM3"));
        NextBtnM3 = next;
        next->OnClick = [this](TMyButton*, int, int) { NextBtnM3Click(); };
    } else if (page == StepM4) {
        CancelBtnM4 = cancel;
        BackBtnM4 = page->findChild<TMyButton*>(QStringLiteral("BackBtnM4"));
        FinishBtnM4 = next;
        next->OnClick = [this](TMyButton*, int, int) { FinishBtnM4Click(); };
    } else if (page == StepR1) {
        CancelBtnR1 = cancel;
        BackBtnR1 = page->findChild<TMyButton*>(QStringLiteral("BackBtnR1"));
        FinishBtnR1 = next;
        next->OnClick = [this](TMyButton*, int, int) { FinishBtnR1Click(); };
    }
}

int TAddAccountForm::Execute() {
    result_ = 0;
    ShowPage(Step0, CheckEMail);
    exec();
    return result_;
}

void TAddAccountForm::showEvent(QShowEvent* e) {
    QWidget* settings = SettingsWindow();
    if (settings && settings->isVisible())
        move(CenteredOver(settings->geometry(), size()));
    else
        move(ThirdDown(WorkArea(), size()));
    TSkinnedForm::showEvent(e);
    if (QWidget* focus = Steps->currentWidget()->focusWidget())
        focus->setFocus();
}

void TAddAccountForm::ShowPage(QWidget* page, QWidget* focus) {
    Steps->setCurrentWidget(page);
    focus->setFocus();
}

void TAddAccountForm::Fail(int message, QWidget* field, bool select) {
    Inform(message, 2, this);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field); edit && select)
        edit->selectAll();
}

void TAddAccountForm::NextBtn0Click() {
    if (CheckEMail->isChecked()) {
        EditMailAcntName->clear();
        EditFullName->clear();
        EditAddr->clear();
        ShowPage(StepM1, EditMailAcntName);
    } else if (CheckRSS->isChecked()) {
        EditRSSAcntName->clear();
        EditURL->setText(QStringLiteral("http://"));
        ShowPage(StepR1, EditRSSAcntName);
    }
}

void TAddAccountForm::NextBtnM1Click() {
    if (!IsValidName(Text(EditMailAcntName)))
        return Fail(2, EditMailAcntName, true);
    if (!IsValidName(Text(EditFullName)))
        return Fail(2, EditFullName, true);
    if (!IsValidEMail(Text(EditAddr)))
        return Fail(17, EditAddr, true);
    {
        QSignalBlocker quiet(EditProtocol);
        EditProtocol->setCurrentIndex(0);
    }
    RelabelProtocol(0);
    SetServerFields(proposals_.ProposeServers(Text(EditAddr)));
    ShowPage(StepM2, EditPOPServer);
}

void TAddAccountForm::ApplyProtocol(int p) {
    TServerFields fields = ServerFields();
    proposals_.ApplyProtocol(p, Text(EditAddr), fields);
    SetServerFields(fields);
    RelabelProtocol(p);
}

void TAddAccountForm::RelabelProtocol(int p) {
    const QString name = EditProtocol->itemText(p);
    const QString other = EditProtocol->itemText(p == 0 ? 1 : 0);
    POPServerLabel->setText(ReplaceFirst(POPServerLabel->text(), other, name));
    POPPortLabel->setText(ReplaceFirst(POPPortLabel->text(), other, name));
}

TServerFields TAddAccountForm::ServerFields() const {
    TServerFields f;
    f.POPServer = Text(EditPOPServer);
    f.POPPort = Text(EditPOPPort);
    f.SMTPServer = Text(EditSMTPServer);
    f.SMTPPort = Text(EditSMTPPort);
    f.SMTPAuth = CheckSMTPAuth->isChecked();
    return f;
}

void TAddAccountForm::SetServerFields(const TServerFields& f) {
    EditPOPServer->setText(Q(f.POPServer));
    EditPOPPort->setText(Q(f.POPPort));
    EditSMTPServer->setText(Q(f.SMTPServer));
    EditSMTPPort->setText(Q(f.SMTPPort));
    CheckSMTPAuth->setChecked(f.SMTPAuth);
}

void TAddAccountForm::NextBtnM2Click() {
    if (EditPOPServer->text().isEmpty())
        return Fail(18, EditPOPServer, false);
    if (EditSMTPServer->text().isEmpty())
        return Fail(18, EditSMTPServer, false);
    if (!IsPortText(Text(EditPOPPort)))
        return Fail(19, EditPOPPort, true);
    if (!IsPortText(Text(EditSMTPPort)))
        return Fail(19, EditSMTPPort, true);
    EditPass->clear();
    EditUser->setText(Q(proposals_.ProposeUser(Text(EditAddr))));
    ShowPage(StepM3, EditUser);
}

void TAddAccountForm::NextBtnM3Click() {
    if (EditUser->text().isEmpty())
        return Fail(20, EditUser, false);
    ShowPage(StepM4, HiddenEdit4);
}

void TAddAccountForm::FinishBtnM4Click() {
    TWizardMailInput input;
    input.AcntName = Text(EditMailAcntName);
    input.FullName = Text(EditFullName);
    input.Addr = Text(EditAddr);
    input.Protocol = EditProtocol->currentText().toStdU16String();
    input.Servers = ServerFields();
    input.User = Text(EditUser);
    input.Pass = Text(EditPass);
    TWizardMailAccount made = proposals_.MakeMailAccount(input);
    int acntNo = 0;
    try {
        acntNo = AddMailAccount(made.Acnt);
    } catch (const std::exception& e) {
        return ShowWriteError(e);
    }
    if (made.Info1 != 0)
        InformBig(made.Info1, 0, this);
    if (made.Info2 != 0)
        InformBig(made.Info2, 0, this);
    Finish(acntNo);
}

void TAddAccountForm::FinishBtnR1Click() {
    if (!IsValidName(Text(EditRSSAcntName)))
        return Fail(2, EditRSSAcntName, true);
    if (EditURL->text().isEmpty())
        return Fail(21, EditURL, false);
    // A web page's own feed is offered in its place; an address that can't
    // be read is stored only on insistence.
    const std::optional<std::u16string> found = Discovery->FindFeed(this, Text(EditURL));
    if (!found) {
        EditURL->setFocus();
        return;
    }
    EditURL->setText(Q(*found));
    int acntNo = 0;
    try {
        acntNo = AddRSSAccount(MakeWizardFeed(Text(EditRSSAcntName), Text(EditURL)));
    } catch (const std::exception& e) {
        return ShowWriteError(e);
    }
    Finish(acntNo);
}

void TAddAccountForm::ShowWriteError(const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
}

void TAddAccountForm::Finish(int acntNo) {
    result_ = acntNo;
    done(QDialog::Accepted);
}

void TAddAccountForm::BackBtnClick(QWidget* page) {
    if (page == StepM1 || page == StepR1)
        ShowPage(Step0, CheckEMail->isChecked() || !CheckRSS->isChecked() ? CheckEMail : CheckRSS);
    else if (page == StepM2)
        ShowPage(StepM1, EditMailAcntName);
    else if (page == StepM3)
        ShowPage(StepM2, EditPOPServer);
    else if (page == StepM4)
        ShowPage(StepM3, EditUser);
}

void TAddAccountForm::CancelBtnClick() {
    reject();
}

void TAddAccountForm::reject() {
    result_ = 0;
    TSkinnedForm::reject();
}

bool TAddAccountForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return TSkinnedForm::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        CancelBtnClick();
        return true;
    }
    if (IsEnter(key->key())) {
        // Enter moves on to the next field; on a page's last field it acts as
        // the page's Next or Finish.
        if (watched == CheckEMail || watched == CheckRSS)
            NextBtn0Click();
        else if (watched == EditMailAcntName)
            EditFullName->setFocus();
        else if (watched == EditFullName)
            EditAddr->setFocus();
        else if (watched == EditAddr)
            NextBtnM1Click();
        else if (watched == EditPOPServer)
            EditPOPPort->setFocus();
        else if (watched == EditPOPPort || watched == EditProtocol)
            EditSMTPServer->setFocus();
        else if (watched == EditSMTPServer)
            EditSMTPPort->setFocus();
        else if (watched == EditSMTPPort)
            CheckSMTPAuth->setFocus();
        else if (watched == CheckSMTPAuth)
            NextBtnM2Click();
        else if (watched == EditUser)
            EditPass->setFocus();
        else if (watched == EditPass)
            NextBtnM3Click();
        else if (watched == HiddenEdit4)
            FinishBtnM4Click();
        else if (watched == EditRSSAcntName)
            EditURL->setFocus();
        else if (watched == EditURL)
            FinishBtnR1Click();
        else
            return TSkinnedForm::eventFilter(watched, event);
        return true;
    }
    if (watched == EditPOPPort || watched == EditSMTPPort) {
        // Typed characters other than digits and Backspace are dropped; keys
        // that type nothing (arrows, Delete, Tab) keep their meaning.
        const QString typed = key->text();
        if (!typed.isEmpty() && key->key() != Qt::Key_Backspace &&
            !(typed.size() == 1 && typed[0] >= u'0' && typed[0] <= u'9'))
            return true;
    }
    return TSkinnedForm::eventFilter(watched, event);
}
