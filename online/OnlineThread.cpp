#include "online/OnlineThread.h"

#include "online/OnlineForm.h"

#include <QMetaObject>

namespace {

// Worker thread: runs `call` on the main thread and waits for it.
template <typename Call> void OnMainThread(TOnlineForm* form, Call&& call) {
    QMetaObject::invokeMethod(form, std::forward<Call>(call), Qt::BlockingQueuedConnection);
}

} // namespace

bool QtTaskHost::AskPasswordFor(int32_t position, char letter, TAcnt& account) {
    bool ok = false;
    OnMainThread(form_, [&] { ok = form_->AskPasswordFor(position, letter, account); });
    return ok;
}

void QtTaskHost::ReportNew(int32_t count, uint8_t kinds) {
    OnMainThread(form_, [&] { form_->ReportNew(count, kinds); });
}

void QtTaskHost::ReportNote(int32_t number, uint8_t kind) {
    OnMainThread(form_, [&] { form_->ReportNote(number, kind); });
}

void QtTaskHost::ReportArrival(int32_t viewerIndex) {
    OnMainThread(form_, [&] { form_->ReportArrival(viewerIndex); });
}

void QtTaskHost::PauseCheckTimer() {
    OnMainThread(form_, [&] { form_->PauseCheckTimer(); });
}

void QtTaskHost::ResumeCheckTimer() {
    OnMainThread(form_, [&] { form_->ResumeCheckTimer(); });
}

void QtTaskHost::TaskDone() {
    OnMainThread(form_, [&] { form_->TaskDone(); });
}

TOnlineThread::TOnlineThread(TOnlineForm* form, TOnlineTask task, TWorkerContext context)
    : host_(form), runner_(std::move(task), std::move(context)) {
    runner_.Context().Host = &host_;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TOnlineThread::run() {
    runner_.Execute();
}
