#include "online/TaskRunner.h"

#include "core/CodePage.h"
#include "core/IniImageCache.h"
#include "net/NetError.h"
#include "online/CheckLog.h"
#include "online/FailureNotes.h"
#include "online/IncomingStore.h"
#include "online/LocalFailure.h"
#include "online/TaskHost.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <malloc.h>

namespace {

void LogFailure(const char* where, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::cerr << "ostrel: " << where << ": " << e.what() << '\n';
    } catch (...) {
        std::cerr << "ostrel: " << where << ": unknown error\n";
    }
}

// Resumes the check timer however the check ends, so that one failing
// account never leaves automatic checks switched off.
class CheckTimerPause {
public:
    explicit CheckTimerPause(TaskHost& host) : host_(host) {
        host_.Step(TQueueStep::PauseCheckTimer);
    }
    ~CheckTimerPause() { host_.Step(TQueueStep::ResumeCheckTimer); }
    CheckTimerPause(const CheckTimerPause&) = delete;
    CheckTimerPause& operator=(const CheckTimerPause&) = delete;

private:
    TaskHost& host_;
};

} // namespace

TTaskRunner::TTaskRunner(TOnlineTask task, TWorkerContext context)
    : task_(std::move(task)), context_(std::move(context)), log_(context_.UserDataDir) {}

void TTaskRunner::Execute() {
    try {
        RunKind();
    } catch (...) {
        LogFailure("task failed", std::current_exception());
    }
    ReleaseTaskMemory();
    context_.Host->Step(TQueueStep::TaskDone);
}

void KeepAllocatorThresholds() {
#if defined(M_TRIM_THRESHOLD) && defined(M_MMAP_THRESHOLD)
    constexpr int kStartingThreshold = 128 * 1024;
    mallopt(M_TRIM_THRESHOLD, kStartingThreshold);
    mallopt(M_MMAP_THRESHOLD, kStartingThreshold);
#endif
}

void TTaskRunner::ReleaseTaskMemory() {
    // The program idles for hours between tasks: what a big check read and
    // wrote (the store's index above all) is not kept for the next one, and
    // the pages the allocator keeps for reuse go back to the system.
    IniImageCache::Instance().ReleaseUnheld();
    malloc_trim(0);
}

void TTaskRunner::RunKind() {
    switch (task_.Kind) {
    case TTaskKind::Check:
        CheckAccounts();
        break;
    case TTaskKind::Delete:
        RunAction(context_.Actions.Delete, "delete");
        break;
    case TTaskKind::Get:
        RunAction(context_.Actions.Get, "fetch");
        break;
    case TTaskKind::Send:
        RunAction(context_.Actions.Send, "send");
        break;
    default:
        break;
    }
}

void TTaskRunner::RunAction(const TTaskAction& action, const char* what) {
    if (!action) {
        std::cerr << "ostrel: this build has no " << what << " task; nothing was done\n";
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    context_.Failures.clear();
    context_.Reached.clear();
    action(context_, task_);
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // A reply's outcome is logged either way; fetches and deletions only when
    // something failed.
    const bool sending = task_.Kind == TTaskKind::Send;
    if (sending && context_.Failures.empty()) {
        TLogEntry entry{LogTimeNow(), what, AccountName(task_.AcntIndex), "SMTP"};
        entry.Duration = duration;
        log_.Write(entry);
    }
    for (const TReportedFailure& f : context_.Failures) {
        TLogEntry entry{LogTimeNow(), what, AccountName(f.Position), sending ? "SMTP" : ""};
        entry.Duration = duration;
        entry.Failure = f.Failure;
        entry.Reason = ReasonText(f.Failure);
        log_.Write(entry);
    }
    PostActionsDone();
}

void TTaskRunner::PostActionsDone() {
    // Each account the work reached or failed on, once, with its last failure.
    std::vector<int32_t> positions = context_.Reached;
    for (const TReportedFailure& f : context_.Failures)
        positions.push_back(f.Position);
    std::vector<int32_t> told;
    for (const int32_t position : positions) {
        if (position < 0 || static_cast<size_t>(position) >= context_.Accounts.size() ||
            std::find(told.begin(), told.end(), position) != told.end())
            continue;
        told.push_back(position);
        TFailure failure;
        for (const TReportedFailure& f : context_.Failures)
            if (f.Position == position)
                failure = f.Failure;
        const TAcnt& account = context_.Accounts[static_cast<size_t>(position)];
        context_.Host->Post(TActionDone{task_.Kind, account.AcntNo, account.AcntName, failure});
    }
}

std::u16string TTaskRunner::AccountName(int32_t position) const {
    if (position < 0 || static_cast<size_t>(position) >= context_.Accounts.size())
        return {};
    return context_.Accounts[static_cast<size_t>(position)].AcntName;
}

void TTaskRunner::CheckAccounts() {
    TaskHost& host = *context_.Host;
    {
        CheckTimerPause pause(host);
        newCount_ = 0;
        checkedKinds_ = 0;
        const auto count = static_cast<int32_t>(context_.Accounts.size());
        if (task_.AcntIndex == -1) {
            PrefetchFeeds();
            for (int32_t position = 0; position < count; ++position)
                CheckOne(position);
            context_.FeedReplies.clear();
            context_.FeedDownloadTimes.clear();
        } else if (task_.AcntIndex >= 0 && task_.AcntIndex < count) {
            CheckOne(task_.AcntIndex);
        }
        host.Post(TCheckEnded{newCount_});
        if (context_.NotifyOn) {
            if (newCount_ > 0)
                host.Post(TNewMessages{newCount_, checkedKinds_});
            else if (task_.Manual)
                host.Post(TNote{11, 0});
        }
    }
}

void TTaskRunner::PrefetchFeeds() {
    if (!context_.Checks.RSS || !context_.Checks.PrefetchRSS)
        return;
    std::vector<int32_t> feeds;
    for (size_t i = 0; i < context_.Accounts.size(); ++i) {
        if (context_.Accounts[i].AcntType == 1)
            feeds.push_back(static_cast<int32_t>(i));
    }
    // One feed gains nothing from a download ahead of its check.
    if (feeds.size() < 2)
        return;
    try {
        context_.Checks.PrefetchRSS(context_, feeds);
    } catch (...) {
        // Each check downloads what is missing in its turn.
        LogFailure("feed downloads", std::current_exception());
    }
}

void TTaskRunner::CheckOne(int32_t position) {
    const TAcnt& account = context_.Accounts[static_cast<size_t>(position)];
    const TAccountCheck* check = nullptr;
    uint8_t kind = 0;
    const char* name = "";
    if (account.AcntType == 0 && account.Protocol == u"POP3") {
        check = &context_.Checks.POP3, kind = 1, name = "POP3";
    } else if (account.AcntType == 0 && account.Protocol == u"IMAP") {
        check = &context_.Checks.IMAP, kind = 1, name = "IMAP";
    } else if (account.AcntType == 1) {
        check = &context_.Checks.RSS, kind = 2, name = "RSS";
    }
    if (!check)
        return;
    if (!*check) {
        std::cerr << "ostrel: this build has no " << name << " check; account "
                  << WideToUtf8(account.AcntName) << " skipped\n";
        return;
    }
    // A failure the check itself does not turn into a note (a store file that
    // can't be written) ends this account's check only, with a note of its
    // own; the others go on. The batches it stored before failing are marked
    // seen already, so they are announced with the rest.
    const TFailedWork work = kind == 2 ? TFailedWork::Feed : TFailedWork::Mail;
    const int32_t storedBefore = LastRecordNumber(context_.UserDataDir);
    const auto started = std::chrono::steady_clock::now();
    context_.Failures.clear();
    int32_t count = 0;
    try {
        count = (*check)(context_, position);
    } catch (const ENetError& e) {
        count = std::max(0, LastRecordNumber(context_.UserDataDir) - storedBefore);
        ReportFailure(context_, position, work, e.Reason());
    } catch (const std::exception& e) {
        count = std::max(0, LastRecordNumber(context_.UserDataDir) - storedBefore);
        ReportFailure(context_, position, work,
                      LocalFailure(context_.UserDataDir, account.AcntNo, e.what(),
                                   FreeBytes(context_.UserDataDir)));
    } catch (...) {
        count = std::max(0, LastRecordNumber(context_.UserDataDir) - storedBefore);
        ReportFailure(context_, position, work,
                      LocalFailure(context_.UserDataDir, account.AcntNo, "unknown error",
                                   FreeBytes(context_.UserDataDir)));
    }
    newCount_ += count;
    checkedKinds_ |= kind;

    // The last failure the account met is the one it is remembered by.
    TFailure failure;
    if (!context_.Failures.empty())
        failure = context_.Failures.back().Failure;
    context_.Host->Post(TAccountChecked{account.AcntNo, account.AcntName, count, failure});
    TLogEntry entry{LogTimeNow(), "check", account.AcntName, name};
    entry.Count = count;
    entry.Duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // A feed downloaded ahead took that long too, before its turn.
    if (const auto it = context_.FeedDownloadTimes.find(position);
        it != context_.FeedDownloadTimes.end()) {
        entry.Duration += it->second;
        context_.FeedDownloadTimes.erase(it);
    }
    entry.Failure = failure;
    if (failure.Failed())
        entry.Reason = ReasonText(failure);
    log_.Write(entry);
}
