/*
 * Acts as the tray-resident root of the program. The constructor loads settings, builds the tray
 * icon and its menu, sets up the check and blink timers and loads the accounts. Start shows the
 * icon and defers FormActivate to the event loop, which runs the first check and starts the
 * periodic timer and the push watchers. Results of checks arrive through OnTaskEvent and become
 * popups or desktop notifications, sound, blinking and tooltip updates. Windows are supplied by
 * the setters or built lazily through WindowMakers. Close runs an ordered shutdown ending in the
 * advert and feedback dialogs, while Break quits at once.
 */
#include "app/RootForm.h"

#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "core/Overloaded.h"
#include "online/FailureNotes.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "online/PushWatchers.h"
#include "reading/MsgListForm.h"
#include "reading/OpenViewers.h"
#include "reading/ViewMsgForm.h"
#include "reading/ViewerOpening.h"
#include "ui/AboutForm.h"
#include "ui/AdvertForm.h"
#include "ui/BigInformationForm.h"
#include "ui/ConfirmationForm.h"
#include "ui/Dialogs.h"
#include "ui/FeedbackForm.h"
#include "ui/InformationForm.h"
#include "ui/LangText.h"
#include "ui/LinkLabel.h"
#include "ui/NewMailSound.h"
#include "ui/SkinPictures.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTime>

// Deletes the Temp subfolder of the user data folder; it is called at construction and destruction
// so that each run starts and ends without leftover temporary files.
void ClearTempFolder() {
    DeleteFolder(UserDataDir + u"/Temp");
}

TRootForm::TRootForm() {
    AccountTable.clear();
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ostrel v2.0"));
    FirstActivation = true;
    SecureUserDataDir();
    ClearTempFolder();
    DefAcntIndex = 0;
    DefAcnt = 0;
    Blinking = false;
    IconNormal = Skin::TrayIcon(Skin::TrayState::Normal);
    IconBlink0 = Skin::TrayIcon(Skin::TrayState::Blink0);
    IconBlink1 = Skin::TrayIcon(Skin::TrayState::Blink1);
    // The main settings are loaded before the timers and FormActivate, which read values such as
    // CheckTime.
    LoadMainSettings();

    CoolTrayIcon = new QSystemTrayIcon(this);
    CoolTrayIcon->setIcon(IconNormal);
    CoolTrayIcon->setToolTip(QStringLiteral("Ostrel v2.0"));
    TrayPopup = new QMenu();
    TrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    // The actions are created with empty text; ReadCaptions fills in their captions from the
    // language file.
    n0000 = TrayPopup->addAction(QString(), this, &TRootForm::n0000Click);
    n0000->setObjectName(QStringLiteral("n0000"));
    n0001Menu = new QMenu(TrayPopup);
    n0001 = TrayPopup->addMenu(n0001Menu);
    n0001->setObjectName(QStringLiteral("n0001"));
    n0002 = TrayPopup->addAction(QString(), this, &TRootForm::n0002Click);
    n0002->setObjectName(QStringLiteral("n0002"));
    TrayPopup->addSeparator()->setObjectName(QStringLiteral("s0000"));
    n0004 = TrayPopup->addAction(QString(), this, &TRootForm::n0004Click);
    n0004->setObjectName(QStringLiteral("n0004"));
    n0005 = TrayPopup->addAction(QString(), this, &TRootForm::n0005Click);
    n0005->setObjectName(QStringLiteral("n0005"));
    TrayPopup->addSeparator()->setObjectName(QStringLiteral("s0001"));
    n0003 = TrayPopup->addAction(QString(), this, &TRootForm::n0003Click);
    n0003->setObjectName(QStringLiteral("n0003"));
    CoolTrayIcon->setContextMenu(TrayPopup);
    connect(CoolTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click acts here; the context menu is shown by Qt itself.
                if (reason == QSystemTrayIcon::Trigger)
                    CoolTrayIconClick();
            });

    // The default is 600000 ms, that is 10 minutes; FormActivate replaces it with CheckTime
    // minutes.
    CheckMailTimer.setInterval(600000);
    connect(&CheckMailTimer, &QTimer::timeout, this, &TRootForm::CheckMailTimerTimer);
    // Each blink phase lasts 700 ms.
    BlinkTimer.setInterval(700);
    connect(&BlinkTimer, &QTimer::timeout, this, &TRootForm::BlinkTimerTimer);

    ReadCaptions();
    // Records a killed or crashed run stored but never listed are already
    // marked seen: they stay and are announced instead of being lost.
    unlisted_ = FindUnlistedRecords(UserDataDir);
    // The incoming store is cleared only when nothing unlisted was found; otherwise it is kept so
    // that FormActivate can announce those records.
    if (unlisted_.Count == 0)
        ClearIncoming(UserDataDir);
    SetAccountMenuHook(this);
    LoadAccounts();
}

TRootForm::~TRootForm() {
    EndPush();
    SetAccountMenuHook(nullptr);
    // The entries are QPointers, so popups that were already closed yield null, and deleting null
    // does nothing.
    for (const QPointer<TNotifyForm>& popup : popups_)
        delete popup.data();
    // TrayPopup was created without a parent, so it is deleted here.
    delete TrayPopup;
    ClearTempFolder();
}

void TRootForm::ReadCaptions() {
    n0000->setText(LangText("Main", "Chk"));
    n0001->setText(LangText("Main", "ChkAcnts"));
    n0002->setText(LangText("Main", "Settings"));
    n0004->setText(LangText("Main", "Help"));
    n0005->setText(LangText("Main", "About"));
    n0003->setText(LangText("Buttons", "Close"));
}

void TRootForm::SetWindows(TOnlineForm* online, TAboutForm* about, TAdvertForm* advert,
                           TFeedbackForm* feedback) {
    online_ = online;
    // The push watchers are rebuilt for each new online form and left empty when none is given.
    push_.reset();
    if (online_)
        push_ = std::make_unique<TPushWatchers>(*online_);
    about_ = about;
    advert_ = advert;
    feedback_ = feedback;
}

void TRootForm::SetPasswordForm(TPasswordForm* form) {
    passwordForm_ = form;
}

void TRootForm::SetMessageList(TMsgListForm* list) {
    msgList_ = list;
}

void TRootForm::SetWindowMakers(WindowMakers makers) {
    makers_ = std::move(makers);
}

namespace {

template <class Form>
Form* BuiltWindow(QPointer<Form>& window, const std::function<Form*()>& make) {
    // A window is built only when the pointer is null (never built, or already destroyed) and a
    // maker exists; the result can still be null.
    if (!window && make)
        window = make();
    return window.data();
}

} // namespace

TAboutForm* TRootForm::About() {
    return BuiltWindow(about_, makers_.about);
}

TAdvertForm* TRootForm::Advert() {
    return BuiltWindow(advert_, makers_.advert);
}

TFeedbackForm* TRootForm::Feedback() {
    return BuiltWindow(feedback_, makers_.feedback);
}

TPasswordForm* TRootForm::PasswordWindow() {
    return BuiltWindow(passwordForm_, makers_.password);
}

TMsgListForm* TRootForm::MessageList() {
    return BuiltWindow(msgList_, makers_.messageList);
}

void TRootForm::Start() {
    CoolTrayIcon->show();
    // The zero-delay timer runs FormActivate once the event loop is running, after the constructor
    // and Start have returned.
    QTimer::singleShot(0, this, &TRootForm::FormActivate);
}

void TRootForm::FormActivate() {
    if (!FirstActivation)
        return;
    FirstActivation = false;
    // The user is asked only when there are no accounts, and the wizard runs only on a yes and
    // only if the configuration windows installed the callback.
    if (AccountTable.empty() && Ask(10, 1, nullptr) && RunNewAccountWizard)
        RunNewAccountWizard();
    if (CheckTime > 0) {
        if (!AccountTable.empty())
            CheckMailTimerTimer();
        // CheckTime is given in minutes; for example, 15 becomes 900000 ms. When accounts exist,
        // the first check runs at once rather than a full interval later.
        CheckMailTimer.setInterval(CheckTime * 60000);
        CheckMailTimer.start();
    } else {
        CheckMailTimer.stop();
    }
    // Records left unlisted by an earlier run are announced once and then forgotten.
    if (unlisted_.Count > 0 && NotifyOn)
        ShowNewPopup(unlisted_.Count, unlisted_.Kinds);
    unlisted_ = {};
    // Once a close has begun, the push watchers are not started.
    if (push_ && !closing_)
        push_->Start();
}

void TRootForm::AccountsLoaded() {
    if (push_)
        push_->Follow();
}

void TRootForm::SettingsApplied() {
    if (push_)
        push_->SettingsChanged();
}

void TRootForm::Woke() {
    // Nothing happens before the first activation or during a close. Otherwise the watchers
    // reconnect and a check of position -1 is queued, unless one is already waiting.
    if (closing_ || FirstActivation)
        return;
    if (push_)
        push_->ReconnectAll();
    if (CheckTime > 0 && !AccountTable.empty() && online_ && !online_->CheckWaiting(-1))
        online_->AddCheckTask(-1, false);
}

void TRootForm::EndPush() {
    if (push_)
        push_->StopAll();
}

void TRootForm::SetTrayIcon(int which) {
    ShownIcon = which;
    // A value of 0 selects the normal icon, 1 selects Blink0, and any other value selects Blink1.
    CoolTrayIcon->setIcon(which == 0 ? IconNormal : which == 1 ? IconBlink0 : IconBlink1);
}

void TRootForm::StartBlinking() {
    Blinking = true;
    BlinkPhase = false;
    BlinkTimer.start();
}

void TRootForm::StopBlinking() {
    Blinking = false;
    BlinkTimer.stop();
    SetTrayIcon(0);
}

void TRootForm::BlinkTimerTimer() {
    // BlinkPhase starts false, so the first tick shows icon 2 (Blink1), the next shows icon 1
    // (Blink0), and so on in turn.
    SetTrayIcon(BlinkPhase ? 1 : 2);
    BlinkPhase = !BlinkPhase;
}

void TRootForm::CoolTrayIconClick() {
    // A click matters only while the icon blinks: it opens the message list and stops the
    // blinking.
    if (!Blinking)
        return;
    ShowMessages();
    StopBlinking();
}

void TRootForm::ShowMessages() {
    if (TMsgListForm* list = MessageList())
        list->ShowMessages();
}

void TRootForm::CheckMailTimerTimer() {
    if (online_)
        online_->AddCheckTask(-1, false);
}

void TRootForm::AccountItemClick(int position) {
    if (online_)
        online_->AddCheckTask(position, true);
}

void TRootForm::n0000Click() {
    if (online_)
        online_->AddCheckTask(-1, true);
}

void TRootForm::n0002Click() {
    if (ShowSettings)
        ShowSettings();
}

void TRootForm::n0004Click() {
    // The help page is looked for in the program's data folder; if it is missing, the user gets an
    // information note instead.
    std::u16string help = DataDir + u"/Ostrel.html";
    if (FileExistsW(help))
        OpenWithShell(QString::fromStdU16String(help));
    else
        Inform(9, 2, nullptr);
}

void TRootForm::n0005Click() {
    TAboutForm* about = About();
    if (!about)
        return;
    about->show();
    about->raise();
    about->activateWindow();
}

void TRootForm::n0003Click() {
    Close();
}

void TRootForm::Close() {
    // The flag makes a second Close, such as one from the menu during the exit dialogs, do
    // nothing.
    if (closing_)
        return;
    closing_ = true;
    // The watchers go first: none queues a check behind the exit windows.
    EndPush();
    CheckMailTimer.stop();
    CoolTrayIcon->hide();
    // Dialogs that are still open are hidden so that none of them stays in front of the exit
    // windows.
    for (QWidget* w :
         {static_cast<QWidget*>(InformationForm), static_cast<QWidget*>(BigInformationForm),
          static_cast<QWidget*>(ConfirmationForm), static_cast<QWidget*>(passwordForm_.data())})
        if (w && w->isVisible())
            w->hide();
    CloseAllViewers();
    if (msgList_ && msgList_->isVisible())
        msgList_->close();
    if (about_ && about_->isVisible())
        about_->close();
    if (CloseConfigWindows)
        CloseConfigWindows();
    // Incoming records are cleared before the exit dialogs, as they will no longer be listed.
    ClearIncoming(UserDataDir);
    bool showAdvert = true, showFeedback = true;
    {
        // Both flags default to true when the settings file lacks them; each dialog runs modally
        // inside this scope.
        TIniFileW ini(SettingsFileName());
        showAdvert = ini.ReadBool(u"Main", u"ShowAdvert", true);
        if (TAdvertForm* advert = showAdvert ? Advert() : nullptr)
            advert->exec();
        showFeedback = ini.ReadBool(u"Main", u"ShowFeedback", true);
        if (TFeedbackForm* feedback = showFeedback ? Feedback() : nullptr)
            feedback->exec();
    }
    QApplication::quit();
}

void TRootForm::Break() {
    // Unlike Close, this ends without hiding windows, clearing incoming records or showing the
    // exit dialogs.
    closing_ = true;
    EndPush();
    QApplication::quit();
}

bool TRootForm::AskPassword(int32_t position, char letter) {
    // Once the user has asked to close, a worker that still runs gets no
    // new prompt in front of the exit windows: its account is skipped.
    if (closing_)
        return false;
    TPasswordForm* form = PasswordWindow();
    return form && form->AskPassword(position, letter);
}

void TRootForm::KeepPopup(TNotifyForm* popup) {
    // Entries whose popup has already been deleted are pruned, and the new popup is kept so that
    // the destructor can delete it.
    popups_.removeAll(nullptr);
    if (popup)
        popups_.append(popup);
}

void TRootForm::OnTaskEvent(const TTaskEvent& event) {
    // Each event kind goes to its own handler; a TTlsSeen event is only recorded and does not
    // touch this form.
    std::visit(Overloaded{
                   [this](const TNewMessages& e) { ShowNewPopup(e.Count, e.Kinds); },
                   [this](const TNote& e) { ShowNotePopup(e.Number, e.Kind, e.Account, e.Reason); },
                   [this](const TArrival& e) { MessageFetched(e.ViewerIndex); },
                   [](const TTlsSeen& e) { RememberTlsSeen(e.AcntNo, e.Outgoing); },
                   [this](const TAccountChecked& e) { AccountChecked(e); },
                   [this](const TActionDone& e) { ActionDone(e); },
                   [this](const TCheckEnded& e) { CheckEnded(e.Count); },
               },
               event);
}

void TRootForm::ShowNewPopup(int32_t count, uint8_t kinds) {
    // A count of zero or less is ignored. On the desktop path the tray starts blinking, and
    // clicking the notification opens the list and stops the blinking; otherwise the program's own
    // popup is shown. The sound plays on either path.
    if (count <= 0)
        return;
    if (TDesktopNotifier* desktop = DesktopAnnouncer()) {
        StartBlinking();
        desktop->Notify(LangText("Notify", "Title"), TNotifyForm::NewItemsText(count), [this] {
            ShowMessages();
            StopBlinking();
        });
    } else {
        KeepPopup(TNotifyForm::ShowNewPopup(nullptr, this, count, kinds));
    }
    if (NewMailSound)
        PlayNewMailSound();
}

TDesktopNotifier* TRootForm::DesktopAnnouncer() {
    // Null, meaning the program's own popup is used, when desktop notifications are off and the
    // own popup can be placed. Otherwise the notifier is built once and used only if it is
    // available; if not, this also returns null.
    if (!DesktopNotifications && OwnPopupPlaceable())
        return nullptr;
    if (!desktopNotifier_)
        desktopNotifier_ = std::make_unique<TDesktopNotifier>();
    return desktopNotifier_->Available() ? desktopNotifier_.get() : nullptr;
}

void TRootForm::ShowNotePopup(int32_t number, uint8_t kind, const std::u16string& account,
                              const TFailure& reason) {
    QString line;
    // The line naming the account and the reason is built only for a failure; for example, an
    // account "Work" gives "Work: " followed by the reason.
    if (reason.Failed()) {
        line = QString::fromStdU16String(ReasonText(reason));
        if (!account.empty())
            line = QString::fromStdU16String(account) + QStringLiteral(": ") + line;
    }
    if (TDesktopNotifier* desktop = DesktopAnnouncer()) {
        // The popup's words: the note, then the account and the reason.
        const QString n = QString::number(number);
        QString text = LangText("Dialogs", n + "Txt");
        if (!line.isEmpty())
            text += u'\n' + line;
        desktop->Notify(
            LangText("Dialogs", n + "Capt"), text, [this] { StopBlinking(); },
            kind == 2 ? QStringLiteral("network.error") : QString());
        return;
    }
    KeepPopup(TNotifyForm::ShowNotePopup(nullptr, this, number, kind, line));
}

void TRootForm::AccountChecked(const TAccountChecked& event) {
    summary_.AccountChecked(event);
    UpdateToolTip();
}

void TRootForm::ActionDone(const TActionDone& event) {
    summary_.ActionDone(event);
    UpdateToolTip();
}

void TRootForm::CheckEnded(int32_t count) {
    summary_.CheckEnded(count,
                        QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdU16String());
    UpdateToolTip();
}

void TRootForm::UpdateToolTip() {
    // The predicate tells the summary whether an account number is still present in AccountTable.
    const std::u16string tip = summary_.ToolTip(u"Ostrel v2.0", [](int32_t acntNo) {
        for (const TAcnt& a : AccountTable)
            if (a.AcntNo == acntNo)
                return true;
        return false;
    });
    CoolTrayIcon->setToolTip(QString::fromStdU16String(tip));
}

void TRootForm::MessageFetched(int32_t viewerIndex) {
    // The viewer may have been closed while its message was fetched.
    if (TViewMsgForm* viewer = ViewerAt(viewerIndex))
        viewer->MessageFetched();
}

void TRootForm::DisableCheckTimer() {
    CheckMailTimer.stop();
}

void TRootForm::EnableCheckTimer() {
    // The timer restarts with the full CheckTime interval; a CheckTime of zero leaves it stopped.
    if (CheckTime > 0)
        CheckMailTimer.start(CheckTime * 60000);
}

void TRootForm::ClearAccountItems() {
    n0001Menu->clear();
}

void TRootForm::AddAccountItem(int imageIndex, const std::u16string& caption, int position) {
    QAction* a = n0001Menu->addAction(QIcon(Skin::AccountKindPicture(imageIndex)),
                                      QString::fromStdU16String(caption));
    // Each item captures its own menu position, and clicking it queues a check of that account.
    connect(a, &QAction::triggered, this, [this, position]() { AccountItemClick(position); });
}

void TRootForm::SetAccountMenuState(bool submenuVisible, bool checkAllEnabled) {
    n0001->setVisible(submenuVisible);
    n0000->setEnabled(checkAllEnabled);
}
