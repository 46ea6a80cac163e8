/*
 * Builds the configuration windows on demand and wires them to the root form. The constructor
 * hands the root lambdas that open the settings, run the wizard or close what is shown, and the
 * destructor takes them back before any window is destroyed. The settings window reaches the two
 * account editors through its own callbacks, each editor being built on its first edit.
 */
#include "app/ConfigWindows.h"

#include "app/RootForm.h"
#include "config/AddAccountForm.h"
#include "config/MailAccountForm.h"
#include "config/RSSAccountForm.h"
#include "config/SettingsForm.h"
#include "ui/BuiltAtFirstUse.h"

TConfigWindows::TConfigWindows(TRootForm& root) : root_(root) {
    root_.ShowSettings = [this] { ShowSettings(); };
    root_.RunNewAccountWizard = [this] { RunWizard(); };
    root_.CloseConfigWindows = [this] { CloseShown(); };
}

// The root's callbacks are emptied first so nothing calls into this object once it is gone. The
// editors go before the settings window whose callbacks use them, and AddAccountForm is set to
// null before the wizard it points at is destroyed, so it never dangles.
TConfigWindows::~TConfigWindows() {
    root_.ShowSettings = nullptr;
    root_.RunNewAccountWizard = nullptr;
    root_.CloseConfigWindows = nullptr;
    rssEditor_.reset();
    mailEditor_.reset();
    AddAccountForm = nullptr;
    wizard_.reset();
    settings_.reset();
}

TSettingsForm* TConfigWindows::Settings() {
    if (!settings_) {
        // Built on the first call only; every later call returns the same window, which is handed
        // the root's check timer.
        settings_ = std::make_unique<TSettingsForm>(&root_.CheckMailTimer);
        settings_->EditMailAccount = [this](const TAcnt& a) {
            // The editor is made on its first edit and kept for later ones.
            return BuiltAtFirstUse(mailEditor_)->EditAccount(a);
        };
        settings_->EditRSSAccount = [this](const TAcnt& a) {
            return BuiltAtFirstUse(rssEditor_)->EditAccount(a);
        };
        settings_->RunAddAccountWizard = [this] { RunWizard(); };
        settings_->SettingsApplied = [r = &root_] { r->SettingsApplied(); };
    }
    return settings_.get();
}

void TConfigWindows::ShowSettings() {
    TSettingsForm* w = Settings();
    // A window that is already open is brought to the front rather than shown again.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
    } else {
        w->show();
    }
}

void TConfigWindows::RunWizard() {
    if (!wizard_) {
        wizard_ = std::make_unique<TAddAccountForm>();
        AddAccountForm = wizard_.get();
    }
    ExecuteAddAccountForm();
}

void TConfigWindows::CloseShown() {
    for (QWidget* window :
         {static_cast<QWidget*>(wizard_.get()), static_cast<QWidget*>(mailEditor_.get()),
          static_cast<QWidget*>(rssEditor_.get())})
        if (window && window->isVisible())
            window->hide();
    if (settings_ && settings_->isVisible())
        settings_->close();
}
