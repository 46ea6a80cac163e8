#pragma once
// The work of one queued task, plain C++: it runs on the worker thread and
// reaches the windows only through the context's TaskHost.

#include "online/CheckLog.h"
#include "online/OnlineTask.h"
#include "online/WorkerContext.h"

#include <cstdint>

// Once at start, before the worker thread: keeps the allocator's trim and
// mmap thresholds at their starting values. glibc raises both after a large
// block is freed (a big check's store index frees megabytes), and then keeps
// that much free memory at the top of the worker thread's arena, which
// malloc_trim does not give back.
void KeepAllocatorThresholds();

class TTaskRunner {
public:
    TTaskRunner(TOnlineTask task, TWorkerContext context);

    // Worker thread. Runs the task by its kind and always ends with
    // the TaskDone step, whatever the task code throws.
    void Execute();
    // Worker thread. The check task: every account (AcntIndex -1) or one.
    void CheckAccounts();

    int32_t NewCount() const { return newCount_; }
    uint8_t CheckedKinds() const { return checkedKinds_; }
    TWorkerContext& Context() { return context_; }

private:
    void RunKind();
    // Worker thread, at the end of every task: frees the file pictures and
    // the allocator's pages the task leaves behind.
    void ReleaseTaskMemory();
    void RunAction(const TTaskAction& action, const char* what);
    // Tells the tray how the fetch, deletion or send went for each account.
    void PostActionsDone();
    // The documents of every feed of the task, downloaded side by side
    // before the accounts are checked in order.
    void PrefetchFeeds();
    void CheckOne(int32_t position);
    std::u16string AccountName(int32_t position) const;

    TOnlineTask task_;
    TWorkerContext context_;
    TCheckLog log_;
    int32_t newCount_ = 0;
    uint8_t checkedKinds_ = 0;
};
