/*
 * Drives TOnlineForm's task queue with fake windows and stubbed worker callbacks installed in
 * form.Actions and form.Checks. The tests check that tasks run one at a time, off the main thread,
 * in the order added, while every windows call lands on the main thread. They also check how a
 * password prompt copies its answer into both the worker's account copy and AccountTable. The
 * fixture swaps the global AccountTable, UserDataDir, NotifyOn and CheckTime for test values and
 * restores them afterwards. Worker callbacks block on atomic gates while the main thread pumps
 * events with PumpUntil, so a test can inspect the queue mid-run.
 */
#include "online/OnlineForm.h"
#include "CoreApp.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "online/OnlineWindows.h"
#include "online/TaskHost.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace {

// Waits on a worker thread, at most 10 s, until the main thread opens the gate.
void WaitFor(const std::atomic<bool>& gate) {
    // The deadline keeps a gate that is never opened from hanging the test; the worker simply goes
    // on, and later assertions fail instead.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gate && std::chrono::steady_clock::now() < end)
        QThread::msleep(2);
}

class FakeWindows : public OnlineWindows {
public:
    // When answer is false, AskPassword changes nothing and reports the prompt as refused.
    bool answer = false;
    std::u16string typed;
    bool timerEnabled = false;
    // calls holds each windows call as text, and onMainThread records, at the same index, whether
    // that call came on the application's thread.
    std::vector<std::string> calls;
    std::vector<bool> onMainThread;

    // What an answer puts into the entry besides the typed POPPass.
    std::function<void(TAcnt&)> alsoSets;

    bool AskPassword(int32_t position, char letter) override {
        Log("ask " + std::to_string(position) + " " + letter);
        if (answer) {
            // Writes straight into the shared table at the position the form passes, so the tests
            // can see whether the form carries the entry over to the worker's copy.
            TAcnt& entry = AccountTable[static_cast<size_t>(position)];
            if (alsoSets)
                alsoSets(entry);
            else
                entry.POPPass = typed;
        }
        return answer;
    }
    // The tooltip's bookkeeping (an account checked, an action done, a check
    // ended) is left out: these tests follow what the windows show at once.
    void OnTaskEvent(const TTaskEvent& event) override {
        // Only these three event kinds are dropped; every other event is logged through
        // DescribeTaskEvent.
        if (!std::holds_alternative<TAccountChecked>(event) &&
            !std::holds_alternative<TActionDone>(event) &&
            !std::holds_alternative<TCheckEnded>(event))
            Log(DescribeTaskEvent(event));
    }
    void DisableCheckTimer() override {
        timerEnabled = false;
        Log("timer off");
    }
    void EnableCheckTimer() override {
        timerEnabled = true;
        Log("timer on");
    }

private:
    void Log(std::string call) {
        // The thread is recorded before the call is appended, so both vectors always grow
        // together.
        onMainThread.push_back(QThread::currentThread() == App().thread());
        calls.push_back(std::move(call));
    }
};

// All accounts built here are identical POP3 mail accounts except for AcntNo, so tests tell them
// apart by number only.
TAcnt Mail(int32_t number) {
    TAcnt a;
    a.AcntType = 0;
    a.Protocol = u"POP3";
    a.AcntNo = number;
    return a;
}

class OnlineFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ensures the application object exists before any test compares against App().thread().
        App();
        savedTable_ = AccountTable;
        savedDir_ = UserDataDir;
        savedNotifyOn_ = NotifyOn;
        savedCheckTime_ = CheckTime;
        NotifyOn = true;
        // With CheckTime 0, a finished check leaves the timer off, as the first case of the timer
        // test expects.
        CheckTime = 0;
        // Points user data at a fresh temporary directory, so nothing the tasks write reaches the
        // real one.
        UserDataDir = dir_.wide();
        AccountTable = {Mail(1), Mail(2), Mail(3)};
    }
    void TearDown() override {
        AccountTable = savedTable_;
        UserDataDir = savedDir_;
        NotifyOn = savedNotifyOn_;
        CheckTime = savedCheckTime_;
    }
    bool RunToIdle(TOnlineForm& form) {
        // Returns false if the queue is still working when PumpUntil gives up, which the tests
        // turn into an assertion failure.
        return PumpUntil([&] { return !form.Tasks().Working; });
    }

    TempDir dir_;
    TAcnts savedTable_;
    std::u16string savedDir_;
    bool savedNotifyOn_ = true;
    int32_t savedCheckTime_ = 0;
    // Worker callbacks call Note from their own threads, hence the mutex; the tests read log_ only
    // after the queue is idle.
    std::mutex logMutex_;
    std::vector<std::string> log_;
    void Note(std::string what) {
        std::lock_guard lock(logMutex_);
        log_.push_back(std::move(what));
    }
};

} // namespace

TEST_F(OnlineFormTest, ChecksQueuedWhileAFetchRunsRunAfterItInOrder) {
    FakeWindows windows;
    TOnlineForm form(windows);
    std::atomic<bool> releaseFetch{false}, thirdRunning{false}, releaseThird{false};
    std::atomic<int> workerOnMain{0};
    form.Actions.Get = [&](TWorkerContext&, const TOnlineTask& task) {
        workerOnMain += QThread::currentThread() == App().thread();
        Note("G " + U8(task.Msgs.at(0).UID));
        WaitFor(releaseFetch);
    };
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
        workerOnMain += QThread::currentThread() == App().thread();
        Note("C " + std::to_string(ctx.Accounts[p].AcntNo));
        if (p == 2) {
            thirdRunning = true;
            WaitFor(releaseThird);
        }
        return 0;
    };
    TMailMsg msg;
    msg.UID = u"m1";
    // The fetch is queued first and blocks on releaseFetch, so the three checks queued after it
    // must wait.
    form.AddGetTask({msg}, 0);
    form.AddCheckTask(0, false);
    form.AddCheckTask(1, false);
    form.AddCheckTask(2, false);
    EXPECT_EQ(form.Tasks().TaskQueue.size(), 4u);
    // CurrentTask 0 is the fetch, the first of the four queued tasks.
    EXPECT_EQ(form.Tasks().CurrentTask, 0);
    releaseFetch = true;
    // Opening the fetch gate lets the checks of positions 0 and 1 finish; the check of position 2
    // then blocks on releaseThird.
    ASSERT_TRUE(PumpUntil([&] { return thirdRunning.load(); }));
    // The queue keeps every task of the run until the last one is over.
    EXPECT_EQ(form.Tasks().TaskQueue.size(), 4u);
    // Index 3 is the third check, after the fetch at 0 and the checks at 1 and 2.
    EXPECT_EQ(form.Tasks().CurrentTask, 3);
    EXPECT_TRUE(form.Tasks().Working);
    releaseThird = true;
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_EQ(log_, (std::vector<std::string>{"G m1", "C 1", "C 2", "C 3"}));
    // Each callback adds 1 when it runs on the application's thread, so 0 means all four ran on a
    // worker.
    EXPECT_EQ(workerOnMain, 0);
    EXPECT_TRUE(form.Tasks().TaskQueue.empty());
    EXPECT_EQ(form.Tasks().CurrentTask, -1);
    EXPECT_FALSE(form.TaskCompleteTimer()->isActive());
    for (bool main : windows.onMainThread)
        EXPECT_TRUE(main);
}

// What push asks before it queues a check: a check that runs already may
// have missed the news, one that waits will see it.
TEST_F(OnlineFormTest, CheckWaitingCountsOnlyChecksNotStarted) {
    FakeWindows windows;
    TOnlineForm form(windows);
    std::atomic<bool> running{false}, release{false};
    form.Checks.POP3 = [&](TWorkerContext&, int32_t p) {
        if (p == 0) {
            running = true;
            WaitFor(release);
        }
        return 0;
    };
    // An empty queue reports no waiting check for any position.
    EXPECT_FALSE(form.CheckWaiting(0));
    form.AddCheckTask(0, false);
    ASSERT_TRUE(PumpUntil([&] { return running.load(); }));
    EXPECT_FALSE(form.CheckWaiting(0)); // runs
    form.AddCheckTask(1, false);
    EXPECT_TRUE(form.CheckWaiting(1));
    EXPECT_FALSE(form.CheckWaiting(0));
    // Only a check of account 1 waits here, so a check of all (-1) is not reported as waiting.
    EXPECT_FALSE(form.CheckWaiting(-1));
    form.AddCheckTask(-1, false);
    // Once a check of all is queued, every position counts as waiting, even position 0, whose own
    // check is already running.
    EXPECT_TRUE(form.CheckWaiting(0));
    EXPECT_TRUE(form.CheckWaiting(2));
    EXPECT_TRUE(form.CheckWaiting(-1));
    release = true;
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_FALSE(form.CheckWaiting(0));
    EXPECT_FALSE(form.CheckWaiting(-1));
}

TEST_F(OnlineFormTest, CheckTimerIsResumedOnlyWhenAutomaticChecksAreOn) {
    struct Case {
        int32_t checkTime;
        bool enabledAfter;
    } cases[] = {{0, false}, {5, true}};
    // With CheckTime 0 the timer stays off after the check; with 5 it is switched back on.
    for (const auto& c : cases) {
        FakeWindows windows;
        TOnlineForm form(windows);
        CheckTime = c.checkTime;
        form.Checks.POP3 = [](TWorkerContext&, int32_t) { return 0; };
        form.AddCheckTask(-1, true);
        ASSERT_TRUE(RunToIdle(form));
        EXPECT_EQ(windows.timerEnabled, c.enabledAfter) << c.checkTime;
        EXPECT_EQ(windows.calls.front(), "timer off") << c.checkTime;
        // The second windows call must be the note numbered 11 with kind 0, which follows a check
        // of all on these stubs.
        EXPECT_EQ(windows.calls.at(1), "note 11 kind 0") << c.checkTime;
    }
}

TEST_F(OnlineFormTest, PositionBeyondTheTableQueuesNothing) {
    FakeWindows windows;
    TOnlineForm form(windows);
    // The table has three accounts, so positions 5 and 3 are both out of range, and neither call
    // starts the queue.
    form.AddCheckTask(5, true);
    form.AddCheckTask(3, true);
    EXPECT_TRUE(form.Tasks().TaskQueue.empty());
    EXPECT_FALSE(form.Tasks().Working);
    EXPECT_EQ(form.Tasks().CurrentTask, -1);
}

TEST_F(OnlineFormTest, CheckOfAllWithNoAccountsRunsAndFindsNothing) {
    AccountTable.clear();
    FakeWindows windows;
    TOnlineForm form(windows);
    // Unlike an out-of-range position, a check of all on an empty table still starts at once and
    // ends normally.
    form.AddCheckTask(-1, true);
    EXPECT_TRUE(form.Tasks().Working);
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"timer off", "note 11 kind 0"}));
}

TEST_F(OnlineFormTest, FailingOrUnbuiltTasksStillLetTheQueueGoOn) {
    FakeWindows windows;
    TOnlineForm form(windows);
    // With the actions cleared, the delete task has nothing to run, yet the checks queued after it
    // must still run.
    form.Actions = {}; // a build without fetch, delete and send
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) -> int32_t {
        Note("C " + std::to_string(ctx.Accounts[p].AcntNo));
        // The throwing check must not stop the queue: the check of position 1 still runs, and its
        // return of 1 shows up in the last windows call.
        if (p == 0)
            throw std::runtime_error("Unable to write to Headers.dat");
        return 1;
    };
    form.AddDeleteTask({TMailMsg{}});
    form.AddCheckTask(0, false);
    form.AddCheckTask(1, false);
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_EQ(log_, (std::vector<std::string>{"C 1", "C 2"}));
    EXPECT_EQ(windows.calls.back(), "new 1 kinds 1");
}

TEST_F(OnlineFormTest, TypedPasswordReachesTheWorkersCopyAndTheTable) {
    FakeWindows windows;
    windows.answer = true;
    windows.typed = u"typed pw";
    TOnlineForm form(windows);
    std::u16string seen;
    bool ok = false;
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
        // The prompt is asked from the worker thread; the expected answer must appear in both the
        // worker's copy and AccountTable.
        ok = ctx.Host->AskPasswordFor(p, 'P', ctx.Accounts[p]);
        seen = ctx.Accounts[p].POPPass;
        return 0;
    };
    form.AddCheckTask(1, false);
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, u"typed pw");
    EXPECT_EQ(AccountTable[1].POPPass, u"typed pw");
    // Index 1, because the first windows call of a task is "timer off".
    EXPECT_EQ(windows.calls.at(1), "ask 1 P");
}

TEST_F(OnlineFormTest, EverythingThePromptPutIntoTheEntryReachesTheWorkersCopy) {
    struct Case {
        const char* name;
        char letter;
        std::function<void(TAcnt&)> answer;
    } cases[] = {
        {"incoming password used for sending too", 'P',
         [](TAcnt& a) {
             a.POPPass = u"pw";
             a.SMTPAuth = true;
             a.SMTPUser = u"user";
             a.SMTPPass = u"pw";
         }},
        {"SMTP password used for receiving too", 'S',
         [](TAcnt& a) {
             a.SMTPPass = u"pw";
             a.POPPass = u"pw";
         }},
        {"SMTP password alone", 'S', [](TAcnt& a) { a.SMTPPass = u"pw"; }},
    };
    // Each case starts from a fresh two-account table and compares whole entries, so SMTP fields
    // set by the prompt must reach the worker's copy too.
    for (const auto& c : cases) {
        AccountTable = {Mail(1), Mail(2)};
        FakeWindows windows;
        windows.answer = true;
        windows.alsoSets = c.answer;
        TOnlineForm form(windows);
        TAcnt seen;
        form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
            ctx.Host->AskPasswordFor(p, c.letter, ctx.Accounts[p]);
            seen = ctx.Accounts[p];
            return 0;
        };
        form.AddCheckTask(1, false);
        ASSERT_TRUE(RunToIdle(form)) << c.name;
        // The expected entry is account 2 with the same prompt answer applied.
        TAcnt expected = Mail(2);
        c.answer(expected);
        EXPECT_EQ(seen, expected) << c.name;
        EXPECT_EQ(AccountTable[1], expected) << c.name;
    }
}

TEST_F(OnlineFormTest, PromptFindsTheAccountByNumberAfterTheTableChanged) {
    FakeWindows windows;
    windows.answer = true;
    windows.typed = u"pw";
    TOnlineForm form(windows);
    std::atomic<bool> started{false}, reloaded{false};
    bool okGone = true, okMoved = false;
    std::u16string moved;
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
        started = true;
        WaitFor(reloaded);
        // The worker's copy still holds the three old entries, so position 0 is the removed
        // account 1, whose prompt must fail.
        if (ctx.Accounts[p].AcntNo == 1)
            okGone = ctx.Host->AskPasswordFor(p, 'P', ctx.Accounts[p]);
        else {
            // Positions 1 and 2 hold accounts 2 and 3, which now sit at table positions 0 and 1.
            // The form must find them by AcntNo, or the fake would write the password into the
            // wrong entry.
            okMoved = ctx.Host->AskPasswordFor(p, 'P', ctx.Accounts[p]);
            moved = ctx.Accounts[p].POPPass;
        }
        return 0;
    };
    form.AddCheckTask(-1, false);
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    // Account 1 removed while the worker runs: account 3 is now at position 1.
    AccountTable = {Mail(2), Mail(3)};
    reloaded = true;
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_FALSE(okGone);
    EXPECT_TRUE(okMoved);
    EXPECT_EQ(moved, u"pw");
    EXPECT_EQ(AccountTable[1].POPPass, u"pw");
    EXPECT_EQ(AccountTable[0].POPPass, u"pw");
}

TEST_F(OnlineFormTest, EventsPromptsAndTheEndOfATaskReachTheWindowsInTheOrderPosted) {
    FakeWindows windows;
    windows.answer = true;
    windows.typed = u"pw";
    // CheckTime 5 makes each task end with "timer on", which marks where one task's calls stop and
    // the next begin.
    CheckTime = 5;
    TOnlineForm form(windows);
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
        for (int32_t n = 0; n < 20; ++n)
            ctx.Host->Post(TNote{100 + n, 2});
        ctx.Host->AskPasswordFor(p, 'P', ctx.Accounts[p]);
        ctx.Host->Post(TArrival{p});
        return 1;
    };
    form.AddCheckTask(0, false);
    form.AddCheckTask(1, false);
    ASSERT_TRUE(RunToIdle(form));
    std::vector<std::string> expected;
    for (int32_t p = 0; p < 2; ++p) {
        expected.push_back("timer off");
        for (int32_t n = 0; n < 20; ++n)
            expected.push_back("note " + std::to_string(100 + n) + " kind 2");
        expected.push_back("ask " + std::to_string(p) + " P");
        expected.push_back("arrival " + std::to_string(p));
        expected.push_back("new 1 kinds 1");
        // The next task starts only after the popups of this one.
        expected.push_back("timer on");
    }
    EXPECT_EQ(windows.calls, expected);
}

TEST_F(OnlineFormTest, PostingDoesNotWaitForTheMainThread) {
    FakeWindows windows;
    TOnlineForm form(windows);
    std::atomic<bool> posted{false};
    form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t) {
        ctx.Host->Post(TNote{5, 2});
        ctx.Host->Post(TNewMessages{3, 1});
        posted = true;
        return 0;
    };
    form.AddCheckTask(0, false);
    // The main thread handles no event until the worker got past its posts.
    WaitFor(posted);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(windows.calls.empty());
    ASSERT_TRUE(RunToIdle(form));
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"timer off", "note 5 kind 2", "new 3 kinds 1"}));
}

TEST_F(OnlineFormTest, EventsStillQueuedWhenTheQueueIsDestroyedAreDropped) {
    FakeWindows windows;
    std::atomic<QThread*> worker{nullptr};
    {
        TOnlineForm form(windows);
        form.Checks.POP3 = [&](TWorkerContext& ctx, int32_t) {
            ctx.Host->Post(TNote{5, 2});
            worker = QThread::currentThread();
            return 0;
        };
        form.AddCheckTask(0, false);
        // This is the same bounded wait as WaitFor, but for the worker's thread pointer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!worker && std::chrono::steady_clock::now() < end)
            QThread::msleep(2);
        ASSERT_NE(worker.load(), nullptr);
        // Only the main loop frees the thread object, so it is still there.
        ASSERT_TRUE(worker.load()->wait(10000));
    }
    // Events are processed only after the form is gone, and the queued note must not reach the
    // windows.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(windows.calls.empty());
}
