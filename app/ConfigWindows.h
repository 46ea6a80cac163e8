#pragma once
// The windows of the configuration: the settings window, the two account
// editors and the new-account wizard. Each is built the first time the user
// opens it (a run that never does pays nothing for them) and lives until the
// end of the run. Main thread only.

#include <memory>

class TRootForm;
class TSettingsForm;
class TAddAccountForm;
class TMailAccountForm;
class TRSSAccountForm;

class TConfigWindows {
public:
    // Gives the root its ways to open and close these windows.
    explicit TConfigWindows(TRootForm& root);
    ~TConfigWindows();
    TConfigWindows(const TConfigWindows&) = delete;
    TConfigWindows& operator=(const TConfigWindows&) = delete;

    void ShowSettings();
    void RunWizard();
    // Part of the close sequence: hides the wizard and the editors and closes
    // the settings window, whichever are shown.
    void CloseShown();

private:
    TSettingsForm* Settings();

    TRootForm& root_;
    std::unique_ptr<TSettingsForm> settings_;
    std::unique_ptr<TAddAccountForm> wizard_;
    std::unique_ptr<TMailAccountForm> mailEditor_;
    std::unique_ptr<TRSSAccountForm> rssEditor_;
};
