#include "online/OnlineForm.h"

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "online/OnlineThread.h"
#include "online/OnlineWindows.h"

TOnlineForm::TOnlineForm(OnlineWindows& windows, QObject* parent)
    : QObject(parent), windows_(windows), taskCompleteTimer_(new QTimer(this)) {
    taskCompleteTimer_->setInterval(100);
    taskCompleteTimer_->setSingleShot(false);
    connect(taskCompleteTimer_, &QTimer::timeout, this, [this] { TaskCompleteTimerTimer(); });
}

void TOnlineForm::Append(TOnlineTask task) {
    tasks_.TaskQueue.push_back(std::move(task));
    StartIfIdle();
}

void TOnlineForm::AddCheckTask(int32_t position, bool manual) {
    if (position != -1 && position > static_cast<int32_t>(AccountTable.size()) - 1)
        return;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = position;
    task.ViewerIndex = -1;
    task.Manual = manual;
    Append(std::move(task));
}

bool TOnlineForm::CheckWaiting(int32_t position) const {
    if (!tasks_.Working)
        return false;
    for (auto i = static_cast<std::size_t>(tasks_.CurrentTask) + 1; i < tasks_.TaskQueue.size();
         ++i) {
        const TOnlineTask& task = tasks_.TaskQueue[i];
        if (task.Kind == TTaskKind::Check && (task.AcntIndex == position || task.AcntIndex == -1))
            return true;
    }
    return false;
}

void TOnlineForm::AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) {
    TOnlineTask task;
    task.Kind = TTaskKind::Get;
    task.Msgs = msgs;
    task.ViewerIndex = viewerIndex;
    Append(std::move(task));
}

void TOnlineForm::AddSendTask(int32_t position, const std::string& msgText) {
    TOnlineTask task;
    task.Kind = TTaskKind::Send;
    task.AcntIndex = position;
    task.ViewerIndex = -1;
    task.MsgText = msgText;
    Append(std::move(task));
}

void TOnlineForm::AddSendTask(int32_t position, const TReplyDraft& reply) {
    TOnlineTask task;
    task.Kind = TTaskKind::Send;
    task.AcntIndex = position;
    task.ViewerIndex = -1;
    task.Reply = reply;
    Append(std::move(task));
}

void TOnlineForm::AddDeleteTask(const TMailMsgs& msgs) {
    TOnlineTask task;
    task.Kind = TTaskKind::Delete;
    task.Msgs = msgs;
    Append(std::move(task));
}

void TOnlineForm::StartIfIdle() {
    if (tasks_.Working)
        return;
    tasks_.CurrentTask = static_cast<int32_t>(tasks_.TaskQueue.size()) - 1;
    StartWorker();
}

void TOnlineForm::StartWorker() {
    tasks_.Working = true;
    TWorkerContext context;
    context.Accounts = AccountTable;
    context.UserDataDir = UserDataDir;
    context.NotifyOn = NotifyOn;
    context.Connection = ReadConnectionSettings(UserDataDir);
    context.Trace = ReadProtocolTrace(UserDataDir);
    context.Checks = Checks;
    context.Actions = Actions;
    auto* thread = new TOnlineThread(
        this, tasks_.TaskQueue[static_cast<size_t>(tasks_.CurrentTask)], std::move(context));
    thread->start();
}

void TOnlineForm::TaskCompleteTimerTimer() {
    taskCompleteTimer_->stop();
    if (tasks_.CurrentTask < static_cast<int32_t>(tasks_.TaskQueue.size()) - 1) {
        ++tasks_.CurrentTask;
        StartWorker();
    } else {
        FinishQueue();
    }
}

void TOnlineForm::FinishQueue() {
    tasks_.Working = false;
    tasks_.CurrentTask = -1;
    tasks_.TaskQueue.clear();
}

bool TOnlineForm::AskPasswordFor(int32_t position, char letter, TAcnt& account) {
    // The table may have been reloaded since the task started: the account
    // is found again by its number, which never changes, not by position.
    (void)position;
    for (size_t i = 0; i < AccountTable.size(); ++i) {
        if (AccountTable[i].AcntNo != account.AcntNo)
            continue;
        if (!windows_.AskPassword(static_cast<int32_t>(i), letter))
            return false;
        // The prompt may have let the password serve the other server too,
        // which also turns on the SMTP login: the worker gets all of it.
        const TAcnt& entry = AccountTable[i];
        account.POPPass = entry.POPPass;
        account.SMTPPass = entry.SMTPPass;
        account.SMTPAuth = entry.SMTPAuth;
        account.SMTPUser = entry.SMTPUser;
        return true;
    }
    return false;
}

void TOnlineForm::HandleEvent(const TTaskEvent& event) {
    windows_.OnTaskEvent(event);
}

void TOnlineForm::HandleStep(TQueueStep step) {
    switch (step) {
    case TQueueStep::PauseCheckTimer:
        windows_.DisableCheckTimer();
        break;
    case TQueueStep::ResumeCheckTimer:
        if (CheckTime > 0)
            windows_.EnableCheckTimer();
        break;
    case TQueueStep::TaskDone:
        taskCompleteTimer_->start();
        break;
    }
}
