#pragma once
// The window side of the worker's calls, supplied by the tray shell. Every
// call runs on the main thread.

#include "online/TaskEvent.h"

#include <cstdint>

class OnlineWindows {
public:
    virtual ~OnlineWindows() = default;
    // Main thread. The password prompt for the account at `position` of
    // AccountTable; on OK it has put the password into AccountTable (POPPass
    // for 'P' and 'I', SMTPPass for 'S'; when the user let it serve the other
    // server too, also that password and the SMTP login) and returns true.
    virtual bool AskPassword(int32_t position, char letter) = 0;
    // Main thread. An event a task posted, in the order the task posted them.
    virtual void OnTaskEvent(const TTaskEvent& event) = 0;
    // Main thread. Disables CheckMailTimer.
    virtual void DisableCheckTimer() = 0;
    // Main thread. Enables CheckMailTimer (only called when CheckTime > 0).
    virtual void EnableCheckTimer() = 0;
};
