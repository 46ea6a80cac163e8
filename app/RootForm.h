#pragma once
// The program's invisible root: the tray icon with its menu, the timers of
// automatic checks and of blinking, the start and exit sequences, and the
// window side of the worker's calls.

#include "core/AccountMenuHook.h"
#include "online/CheckSummary.h"
#include "online/OnlineWindows.h"
#include "online/UnlistedRecords.h"
#include "ui/DesktopNotifier.h"
#include "ui/NotifyForm.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

#include <functional>

class QAction;
class QMenu;
class TOnlineForm;
class TPushWatchers;
class TAboutForm;
class TAdvertForm;
class TFeedbackForm;
class TPasswordForm;
class TMsgListForm;

class TRootForm : public QObject, public OnlineWindows, public NotifyHost, public AccountMenuHook {
    Q_OBJECT
public:
    // Runs the creation sequence: folders, temporary folder, settings,
    // language file, tray menu, incoming store, accounts. Main thread.
    TRootForm();
    ~TRootForm() override;

    // The windows the root works with, created after it in the start order.
    void SetWindows(TOnlineForm* online, TAboutForm* about, TAdvertForm* advert,
                    TFeedbackForm* feedback);

    // The password prompt, created after the queue in the start order.
    void SetPasswordForm(TPasswordForm* form);
    // The message list, which the blinking icon and the popups open.
    void SetMessageList(TMsgListForm* list);

    // How to build the windows above that were not supplied, the first time
    // each is needed (main thread): a run that never opens one never pays
    // for its widgets and pictures.
    struct WindowMakers {
        std::function<TAboutForm*()> about;
        std::function<TAdvertForm*()> advert;
        std::function<TFeedbackForm*()> feedback;
        std::function<TPasswordForm*()> password;
        std::function<TMsgListForm*()> messageList;
    };
    void SetWindowMakers(WindowMakers makers);

    // Shows the tray icon and, once the event loop runs, handles the first
    // activation.
    void Start();

    // Main thread.
    void FormActivate();
    void StartBlinking() override;
    void StopBlinking() override;
    void ShowMessages() override;
    // Called by the tray's close entry: the full close sequence, then quit.
    void Close();
    // Ends at once: no close sequence (the "OSRBreak" request).
    void Break();

    // OnlineWindows: the worker's calls, run on the main thread.
    bool AskPassword(int32_t position, char letter) override;
    // Every event of a task, each kind to its handler below.
    void OnTaskEvent(const TTaskEvent& event) override;
    void DisableCheckTimer() override;
    void EnableCheckTimer() override;

    // Main thread: what the events of a task do.
    void ShowNewPopup(int32_t count, uint8_t kinds);
    // A failure's note also names the account and the reason (empty for none).
    void ShowNotePopup(int32_t number, uint8_t kind, const std::u16string& account = {},
                       const TFailure& reason = {});
    // The tooltip after an account's check and after a whole check.
    void AccountChecked(const TAccountChecked& event);
    void ActionDone(const TActionDone& event);
    void CheckEnded(int32_t count);
    void MessageFetched(int32_t viewerIndex);

    // AccountMenuHook: the account submenu, rebuilt by LoadAccounts.
    void ClearAccountItems() override;
    void AddAccountItem(int imageIndex, const std::u16string& caption, int position) override;
    void SetAccountMenuState(bool submenuVisible, bool checkAllEnabled) override;
    // The push watchers follow the reloaded table.
    void AccountsLoaded() override;

    // Main thread. The settings window applied its settings: watchers that a
    // refused login stopped try again.
    void SettingsApplied();
    // Main thread. Back from sleep or back on the network: the watchers
    // connect again and, with automatic checks on, every account is checked
    // at once instead of at the timer's next turn.
    void Woke();
    // Main thread. Ends every push watcher (the first step of every exit).
    void EndPush();
    // The push watchers (none before SetWindows).
    TPushWatchers* Push() const { return push_.get(); }

    // Handlers.
    void CheckMailTimerTimer();
    void BlinkTimerTimer();
    void CoolTrayIconClick();
    void n0000Click();
    void n0002Click();
    void n0004Click();
    void n0005Click();
    void n0003Click();
    void AccountItemClick(int position);

    // The parts tests look at.
    bool FirstActivation = true;
    bool Blinking = false;
    bool BlinkPhase = false;
    QSystemTrayIcon* CoolTrayIcon;
    QMenu* TrayPopup;
    QAction* n0000;
    QMenu* n0001Menu;
    QAction* n0001;
    QAction* n0002;
    QAction* n0004;
    QAction* n0005;
    QAction* n0003;
    QTimer CheckMailTimer;
    QTimer BlinkTimer;
    QIcon IconNormal;
    QIcon IconBlink0;
    QIcon IconBlink1;
    // Which of the three icons the tray shows: 0 normal, 1 and 2 the blink
    // icons 0 and 1.
    int ShownIcon = 0;

    // The windows of the configuration, supplied by whoever creates them:
    // the new-account wizard (run modally) and the settings window.
    std::function<void()> RunNewAccountWizard;
    std::function<void()> ShowSettings;
    // Part of the close sequence: hides the wizard and the account editors
    // and closes the settings window, whichever are shown.
    std::function<void()> CloseConfigWindows;

private:
    void SetTrayIcon(int which);
    void KeepPopup(TNotifyForm* popup);
    // The desktop's notifications, when they are to announce new items (the
    // user chose them, or the own popup can't be placed) and a server is
    // there; else nullptr.
    TDesktopNotifier* DesktopAnnouncer();
    void ReadCaptions();
    // The window, built now if it has a maker and was not built yet.
    TAboutForm* About();
    TAdvertForm* Advert();
    TFeedbackForm* Feedback();
    TPasswordForm* PasswordWindow();
    TMsgListForm* MessageList();

    TOnlineForm* online_ = nullptr;
    // Made with the queue they put their checks into; started at the first
    // activation.
    std::unique_ptr<TPushWatchers> push_;
    // Null until supplied or built.
    QPointer<TAboutForm> about_;
    QPointer<TAdvertForm> advert_;
    QPointer<TFeedbackForm> feedback_;
    QPointer<TPasswordForm> passwordForm_;
    QPointer<TMsgListForm> msgList_;
    WindowMakers makers_;
    // What an earlier run stored and never listed, announced at the first
    // activation.
    TUnlistedRecords unlisted_;
    bool closing_ = false;
    // The popups still open: the root owns them and frees them at exit.
    QList<QPointer<TNotifyForm>> popups_;
    // The last check and the accounts that failed, for the tooltip.
    TCheckSummary summary_;
    void UpdateToolTip();
    // Made at the first announcement that goes to the desktop.
    std::unique_ptr<TDesktopNotifier> desktopNotifier_;
};

// Removes UserDataDir/Temp with everything in it.
void ClearTempFolder();
