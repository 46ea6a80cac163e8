#pragma once
// The worker: a thread that runs one task and frees itself when it ends.

#include "online/TaskHost.h"
#include "online/TaskRunner.h"

#include <QThread>

class TOnlineForm;

// Worker side of the calls to the windows: the password prompt is performed
// by the form on the main thread while the worker waits; events and queue
// steps are queued to the form and handled there in the order they were
// posted. Posts that arrive after the form is gone are dropped with it.
class QtTaskHost : public TaskHost {
public:
    explicit QtTaskHost(TOnlineForm* form) : form_(form) {}
    // Worker thread, each of them.
    bool AskPasswordFor(int32_t position, char letter, TAcnt& account) override;
    void Post(TTaskEvent event) override;
    void Step(TQueueStep step) override;

private:
    TOnlineForm* form_;
};

class TOnlineThread : public QThread {
public:
    // Main thread. Deletes itself (deleteLater) once the task has ended.
    TOnlineThread(TOnlineForm* form, TOnlineTask task, TWorkerContext context);

protected:
    // Worker thread.
    void run() override;

private:
    QtTaskHost host_;
    TTaskRunner runner_;
};
