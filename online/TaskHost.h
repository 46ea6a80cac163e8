#pragma once
// What the worker's task code may ask of the windows: one call that waits for
// the user's answer, and events and queue steps that are queued to the main
// thread and arrive there in the order they were posted. Nothing else of a
// task touches a window. The queue's Qt side supplies the real host, tests a
// fake one.

#include "core/Accounts.h"
#include "online/TaskEvent.h"

#include <cstdint>

class TaskHost {
public:
    virtual ~TaskHost() = default;

    // Worker thread; waits until the main thread has shown the prompt and the
    // user answered. The password prompt for the account at `position` of the
    // task's account copy; letter 'P' (POP3), 'I' (IMAP) or 'S' (SMTP). On OK
    // the typed password is in AccountTable and in `account` (the worker's
    // copy: POPPass for 'P' and 'I', SMTPPass for 'S'; with the password used
    // for the other server too, also the other password and the SMTP login)
    // and the result is true. Events posted before it are handled first.
    virtual bool AskPasswordFor(int32_t position, char letter, TAcnt& account) = 0;
    // Worker thread; returns at once. The windows handle the event later, on
    // the main thread, after every event posted before it.
    virtual void Post(TTaskEvent event) = 0;
    // Worker thread; returns at once. Pausing and resuming the check timer and
    // the end of the task (the queue goes on 100 ms after it is handled).
    virtual void Step(TQueueStep step) = 0;
};
