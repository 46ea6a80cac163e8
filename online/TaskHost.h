#pragma once
// What the worker's task code may ask of the windows. Every call is performed
// on the main thread while the worker waits for it to return; nothing else of
// a task touches a window. The queue's Qt side supplies the real host, tests a
// fake one.

#include "core/Accounts.h"

#include <cstdint>

class TaskHost {
public:
    virtual ~TaskHost() = default;

    // Shows the password prompt for the account at `position` of the task's
    // account copy; letter 'P' (POP3), 'I' (IMAP) or 'S' (SMTP). On OK the
    // typed password is in AccountTable and in `account` (the worker's copy:
    // POPPass for 'P' and 'I', SMTPPass for 'S'; with the password used for
    // the other server too, also the other password and the SMTP login) and
    // the result is true.
    virtual bool AskPasswordFor(int32_t position, char letter, TAcnt& account) = 0;
    // The new-message popup: count and the mask of checked kinds (1 mail, 2 feeds).
    virtual void ReportNew(int32_t count, uint8_t kinds) = 0;
    // A numbered note; kind 0 information, 2 error.
    virtual void ReportNote(int32_t number, uint8_t kind) = 0;
    // Tells the viewer at `viewerIndex` of OpenViewers that its message arrived.
    virtual void ReportArrival(int32_t viewerIndex) = 0;
    virtual void PauseCheckTimer() = 0;
    virtual void ResumeCheckTimer() = 0;
    // The task is over; the queue goes on 100 ms later.
    virtual void TaskDone() = 0;
};
