#pragma once
// The settings window: the interval of automatic checks, the start with the
// session, the new-mail sound and the desktop's notifications on its general
// page, the list of accounts with add, edit and remove on its accounts page.
// Not modal; created once at start and shown from the tray menu. Main thread.

#include "core/Account.h"
#include "ui/SkinnedForm.h"

#include <QList>
#include <QPixmap>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTimer;
class TMyButton;

class TSettingsForm : public TSkinnedForm {
    Q_OBJECT
public:
    // checkMailTimer: the root window's timer of automatic checks, which
    // Apply stops, sets and starts.
    explicit TSettingsForm(QTimer* checkMailTimer);
    ~TSettingsForm() override;

    // Supplied by whoever creates the configuration windows: the new-account
    // wizard, run modally; the two editors, each given a copy of the entry
    // and returning true when they saved it.
    std::function<void()> RunAddAccountWizard;
    // Called once the settings have been applied and written.
    std::function<void()> SettingsApplied;
    std::function<bool(const TAcnt&)> EditMailAccount;
    std::function<bool(const TAcnt&)> EditRSSAccount;

    // Rebuilds AccountsWindow from AccountTable; nothing selected afterwards.
    void FillAccountList();

    // Handlers.
    void CloseBtnClick();
    void AddAcntBtnClick();
    void EditAcntBtnClick();
    void DelAcntBtnClick();
    void CheckChkOnTimerClick();
    // Shows the page of the chosen SettingsList item.
    void SettingsListChange();

    // While the window is shown the program has a task-bar button of its own.
    bool HasTaskBarButton() const;

    TMyButton* CloseBtn;
    QListWidget* SettingsList;
    QStackedWidget* SettingsWindow;
    QWidget* GeneralPage;
    QWidget* AccountsPage;
    QCheckBox* CheckChkOnTimer;
    QLabel* ChkOnTimerLabel1;
    QLineEdit* EditMinutes;
    QLabel* ChkOnTimerLabel2;
    // Checked when the desktop starts Ostrel with the session.
    QCheckBox* CheckAutostart;
    // Checked when a sound goes with each announcement of new items.
    QCheckBox* CheckSound;
    // Checked when the desktop's notifications announce new items.
    QCheckBox* CheckDesktopNotify;
    QListWidget* AccountsWindow;
    TMyButton* AddAcntBtn;
    TMyButton* EditAcntBtn;
    TMyButton* DelAcntBtn;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGeneralPage();
    void BuildAccountsPage();
    void ReadPageNames();
    // The entry of the selected item, if an item is selected and its account
    // is still in the table.
    const TAcnt* SelectedAccount() const;

    QTimer* checkMailTimer_;
    QList<QPixmap> settingsImages_;
    QList<QPixmap> buttonImages_;
    QList<QPixmap> accountsImages_;
};
