#include "online/OnlineThread.h"

#include "online/OnlineForm.h"

#include <QMetaObject>

bool QtTaskHost::AskPasswordFor(int32_t position, char letter, TAcnt& account) {
    // Blocking, and queued behind every event posted before it: the popups
    // of earlier accounts are up before the prompt.
    bool ok = false;
    QMetaObject::invokeMethod(
        form_, [&] { ok = form_->AskPasswordFor(position, letter, account); },
        Qt::BlockingQueuedConnection);
    return ok;
}

void QtTaskHost::Post(TTaskEvent event) {
    // The form is the context: if it is destroyed first, Qt drops the call.
    TOnlineForm* form = form_;
    QMetaObject::invokeMethod(
        form, [form, event = std::move(event)] { form->HandleEvent(event); }, Qt::QueuedConnection);
}

void QtTaskHost::Step(TQueueStep step) {
    TOnlineForm* form = form_;
    QMetaObject::invokeMethod(
        form, [form, step] { form->HandleStep(step); }, Qt::QueuedConnection);
}

TOnlineThread::TOnlineThread(TOnlineForm* form, TOnlineTask task, TWorkerContext context)
    : host_(form), runner_(std::move(task), std::move(context)) {
    runner_.Context().Host = &host_;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TOnlineThread::run() {
    runner_.Execute();
}
