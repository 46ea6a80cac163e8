#pragma once
// The queue of network tasks, created once at start and never shown. Tasks
// run one at a time, in the order they were added, each on its own worker
// thread; 100 ms after a worker reports completion the next one starts.

#include "online/OnlineTask.h"
#include "online/TaskEvent.h"
#include "online/WorkerContext.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>

class OnlineWindows;
struct TAcnt;

class TOnlineForm : public QObject {
public:
    // Main thread. `windows` must outlive the form.
    explicit TOnlineForm(OnlineWindows& windows, QObject* parent = nullptr);

    // Main thread. Queues a check of the account at `position` (-1: every
    // account); a position past the end of AccountTable queues nothing.
    void AddCheckTask(int32_t position, bool manual);
    // Main thread. True when a check of the account at `position`, or of
    // every account, waits in the queue and has not started yet.
    bool CheckWaiting(int32_t position) const;
    // Main thread.
    void AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex);
    // Main thread.
    void AddSendTask(int32_t position, const std::string& msgText);
    // Main thread. The worker composes the reply (see online/QueuedReply.h).
    void AddSendTask(int32_t position, const TReplyDraft& reply);
    // Main thread.
    void AddDeleteTask(const TMailMsgs& msgs);

    // Main thread.
    void StartIfIdle();
    // Main thread. Hands a worker a copy of the current task and of what it reads.
    void StartWorker();
    // Main thread.
    void TaskCompleteTimerTimer();
    // Main thread.
    void FinishQueue();

    const TOnlineTasks& Tasks() const { return tasks_; }
    QTimer* TaskCompleteTimer() const { return taskCompleteTimer_; }

    // Main thread: the window side of the worker's calls (see TaskHost).
    bool AskPasswordFor(int32_t position, char letter, TAcnt& account);
    // Main thread. Hands the event to the windows.
    void HandleEvent(const TTaskEvent& event);
    // Main thread. Pauses or resumes the check timer, or lets the queue go on.
    void HandleStep(TQueueStep step);

    // The work of each kind of account and task in this build.
    TAccountChecks Checks = DefaultAccountChecks();
    TTaskActions Actions = DefaultTaskActions();

private:
    void Append(TOnlineTask task);

    OnlineWindows& windows_;
    TOnlineTasks tasks_;
    QTimer* taskCompleteTimer_;
};
