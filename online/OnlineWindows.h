#pragma once
// The window side of the worker's calls, supplied by the tray shell. Every
// call runs on the main thread.

#include <cstdint>

class OnlineWindows {
public:
    virtual ~OnlineWindows() = default;
    // Main thread. The password prompt for the account at `position` of
    // AccountTable; on OK it has put the password into AccountTable (POPPass
    // for 'P' and 'I', SMTPPass for 'S'; when the user let it serve the other
    // server too, also that password and the SMTP login) and returns true.
    virtual bool AskPassword(int32_t position, char letter) = 0;
    // Main thread.
    virtual void ShowNewPopup(int32_t count, uint8_t kinds) = 0;
    // Main thread.
    virtual void ShowNotePopup(int32_t number, uint8_t kind) = 0;
    // Main thread. The viewer's MessageFetched, when that viewer still exists.
    virtual void MessageFetched(int32_t viewerIndex) = 0;
    // Main thread. Disables CheckMailTimer.
    virtual void DisableCheckTimer() = 0;
    // Main thread. Enables CheckMailTimer (only called when CheckTime > 0).
    virtual void EnableCheckTimer() = 0;
};

// Main thread. Until the tray shell supplies its windows: every call written
// to stderr (never a password); the prompt answers "cancel".
class LoggingOnlineWindows : public OnlineWindows {
public:
    bool AskPassword(int32_t position, char letter) override;
    void ShowNewPopup(int32_t count, uint8_t kinds) override;
    void ShowNotePopup(int32_t number, uint8_t kind) override;
    void MessageFetched(int32_t viewerIndex) override;
    void DisableCheckTimer() override;
    void EnableCheckTimer() override;
};
