#pragma once
// The worker: a thread that runs one task and frees itself when it ends.

#include "online/TaskHost.h"
#include "online/TaskRunner.h"

#include <QThread>

class TOnlineForm;

// Worker side of the calls to the windows: each one is performed by the
// form on the main thread while the worker waits.
class QtTaskHost : public TaskHost {
public:
    explicit QtTaskHost(TOnlineForm* form) : form_(form) {}
    // Worker thread, each of them.
    bool AskPasswordFor(int32_t position, char letter, TAcnt& account) override;
    void ReportNew(int32_t count, uint8_t kinds) override;
    void ReportNote(int32_t number, uint8_t kind) override;
    void ReportArrival(int32_t viewerIndex) override;
    void PauseCheckTimer() override;
    void ResumeCheckTimer() override;
    void TaskDone() override;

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
