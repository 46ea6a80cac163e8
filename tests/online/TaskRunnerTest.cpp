/*
 * Drives TTaskRunner through a worker context whose account checks and task actions are replaced
 * by lambdas, while FakeTaskHost records each call the runner makes. A check task pauses the host,
 * runs one check per account of a matching type and protocol, then reports a summary followed by a
 * note or news, resumes and ends with done. The tests pin that sequence, the effect of Manual and
 * NotifyOn, and how exceptions from checks and actions become notes. Two tests use a temporary
 * data directory to show that records stored before a failure are still announced, and that the
 * IniImageCache picture of the store is dropped once a task ends.
 */
#include "online/TaskRunner.h"
#include "FakeTaskHost.h"
#include "core/IniImageCache.h"
#include "online/IncomingStore.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Type 0 is mail, dispatched on the exact protocol string POP3 or IMAP, and type 1 is a feed. The
// table-order test shows that lowercase pop3 and type 2 are skipped.
TAcnt Account(uint8_t type, const std::u16string& protocol, int32_t number) {
    TAcnt a;
    a.AcntType = type;
    a.Protocol = protocol;
    a.AcntNo = number;
    return a;
}

// Position -1 checks every account in table order; any other value checks only the account at that
// index.
TOnlineTask CheckTask(int32_t position, bool manual) {
    TOnlineTask t;
    t.Kind = TTaskKind::Check;
    t.AcntIndex = position;
    t.Manual = manual;
    return t;
}

// Checks that return a fixed count per account number and note which ran.
struct FixedChecks {
    std::vector<std::string> ran;
    TAccountChecks Make(int32_t mailNew, int32_t feedNew) {
        TAccountChecks c;
        c.POP3 = [this, mailNew](TWorkerContext& ctx, int32_t p) {
            ran.push_back("POP3 " + std::to_string(ctx.Accounts[p].AcntNo));
            return mailNew;
        };
        c.IMAP = [this, mailNew](TWorkerContext& ctx, int32_t p) {
            ran.push_back("IMAP " + std::to_string(ctx.Accounts[p].AcntNo));
            return mailNew;
        };
        c.RSS = [this, feedNew](TWorkerContext& ctx, int32_t p) {
            ran.push_back("RSS " + std::to_string(ctx.Accounts[p].AcntNo));
            return feedNew;
        };
        return c;
    }
};

} // namespace

// The kinds value follows what was checked, not where news was found: with one POP3 and one feed
// account it is 3 even when only the feed had news. Counts add up, so 1 mail plus 3 feed gives new
// 4. Only a manual check with notifications on reports note 11 when nothing is found.
TEST(TaskRunner, CheckReportsFollowNotifyOnAndManual) {
    struct Case {
        const char* name;
        bool manual, notifyOn;
        int32_t mailNew, feedNew;
        std::vector<std::string> reports;
    } cases[] = {
        {"timer check finding nothing shows nothing", false, true, 0, 0, {}},
        {"manual check finding nothing: note 11", true, true, 0, 0, {"note 11 kind 0"}},
        {"manual, notifications off: nothing", true, false, 0, 0, {}},
        {"only the feed has news: both kinds", false, true, 0, 3, {"new 3 kinds 3"}},
        {"news with notifications off: nothing", true, false, 2, 3, {}},
        {"mail and feed news add up", true, true, 1, 3, {"new 4 kinds 3"}},
    };
    for (const auto& c : cases) {
        FakeTaskHost host;
        FixedChecks checks;
        TWorkerContext ctx;
        ctx.Accounts = {Account(0, u"POP3", 1), Account(1, u"", 2)};
        ctx.NotifyOn = c.notifyOn;
        ctx.Checks = checks.Make(c.mailNew, c.feedNew);
        ctx.Host = &host;
        TTaskRunner runner(CheckTask(-1, c.manual), ctx);
        runner.Execute();
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        // In every case the call sequence opens with pause and closes with done, whatever was
        // reported in between.
        EXPECT_EQ(host.Calls().front(), "pause") << c.name;
        EXPECT_EQ(host.Calls().back(), "done") << c.name;
        EXPECT_EQ(checks.ran, (std::vector<std::string>{"POP3 1", "RSS 2"})) << c.name;
    }
}

TEST(TaskRunner, AccountsAreCheckedInTableOrderByTypeAndProtocol) {
    FakeTaskHost host;
    FixedChecks checks;
    TWorkerContext ctx;
    ctx.Accounts = {Account(0, u"IMAP", 5), Account(0, u"pop3", 6), Account(1, u"", 7),
                    Account(0, u"POP3", 8), Account(2, u"POP3", 9)};
    ctx.Checks = checks.Make(0, 0);
    ctx.Host = &host;
    TTaskRunner all(CheckTask(-1, false), ctx);
    all.Execute();
    // "pop3" in lower case and an account of type 2 are skipped silently.
    EXPECT_EQ(checks.ran, (std::vector<std::string>{"IMAP 5", "RSS 7", "POP3 8"}));
    // 3 when mail and feed accounts were checked; a single POP3 account below gives 1.
    EXPECT_EQ(all.CheckedKinds(), 3);

    checks.ran.clear();
    ctx.Checks = checks.Make(0, 0);
    // Index 3 is the uppercase POP3 account numbered 8, so only its check runs.
    TTaskRunner one(CheckTask(3, false), ctx);
    one.Execute();
    EXPECT_EQ(checks.ran, (std::vector<std::string>{"POP3 8"}));
    EXPECT_EQ(one.CheckedKinds(), 1);
}

TEST(TaskRunner, CheckOfNoAccountsFindsNothing) {
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Host = &host;
    TTaskRunner runner(CheckTask(-1, true), ctx);
    runner.Execute();
    // With no accounts the summary still comes, with 0. Because the check is manual, note 11
    // follows before the timer resumes.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"pause", "check ended 0", "note 11 kind 0",
                                                      "resume", "done"}));
}

TEST(TaskRunner, UnknownKindCompletesAtOnce) {
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Host = &host;
    TOnlineTask task;
    // Not one of the four kinds, as a damaged task would carry.
    task.Kind = static_cast<TTaskKind>('X');
    TTaskRunner runner(task, ctx);
    // Only done is expected: an unknown kind neither pauses nor resumes the timer.
    runner.Execute();
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"done"}));
}

// Account 1's runtime_error becomes note 28 and a failed entry of kind FileError; account 2 still
// runs and its 2 new items are announced. The Get action throws an int rather than a
// std::exception and still ends in done, with no pause or resume around it.
TEST(TaskRunner, AnExceptionStillEndsInTaskDoneAndResumesTheTimer) {
    struct Case {
        const char* name;
        TTaskKind kind;
        std::vector<std::string> calls;
    } cases[] = {
        {"check: the failing account ends with its note, the next goes on, timer resumed",
         TTaskKind::Check,
         {"pause", "note 28 kind 2", "checked 1 new 0 failed FileError", "checked 2 new 2",
          "check ended 2", "new 2 kinds 1", "resume", "done"}},
        {"fetch task throwing", TTaskKind::Get, {"done"}},
    };
    for (const auto& c : cases) {
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {Account(0, u"POP3", 1), Account(0, u"POP3", 2)};
        ctx.Checks.POP3 = [](TWorkerContext& w, int32_t p) -> int32_t {
            if (w.Accounts[p].AcntNo == 1)
                throw std::runtime_error("Unable to write to /x/Headers.dat");
            return 2;
        };
        ctx.Actions.Get = [](TWorkerContext&, const TOnlineTask&) { throw 42; };
        ctx.Host = &host;
        TOnlineTask task = CheckTask(-1, false);
        task.Kind = c.kind;
        TTaskRunner runner(task, ctx);
        runner.Execute();
        EXPECT_EQ(host.Calls(), c.calls) << c.name;
    }
}

// The disk fills up after the first batch of a check: its records are marked
// seen already and must be announced, not lost.
TEST(TaskRunner, ACheckThatFailsAfterStoringABatchAnnouncesWhatItStored) {
    TempDir dir;
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.UserDataDir = dir.wide();
    ctx.Accounts = {Account(0, u"POP3", 1), Account(0, u"POP3", 2)};
    ctx.Checks.POP3 = [](TWorkerContext& w, int32_t p) -> int32_t {
        if (w.Accounts[p].AcntNo == 2)
            return 1;
        ForceIncomingDir(w.UserDataDir);
        TMailMsg record;
        record.Acnt = 1;
        AppendRecords(w.UserDataDir, {record, record, record});
        throw std::runtime_error("Unable to write to /x/Headers.dat");
    };
    ctx.Host = &host;
    TTaskRunner runner(CheckTask(-1, false), ctx);
    runner.Execute();
    EXPECT_EQ(host.Reports(), (std::vector<std::string>{"note 28 kind 2", "new 4 kinds 1"}));
    const std::vector<TNote> notes = host.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Reason.Kind, TFailureKind::FileError);
    EXPECT_EQ(notes[0].Reason.Subject, "/x/Headers.dat");
}

// A big check's index of the store is tens of megabytes of file picture,
// which the program would otherwise keep until the next check.
TEST(TaskRunner, AFinishedTaskKeepsNoPictureOfTheStore) {
    TempDir dir;
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.UserDataDir = dir.wide();
    ctx.Accounts = {Account(0, u"POP3", 1)};
    uint64_t loadsInCheck = 0;
    ctx.Checks.POP3 = [&loadsInCheck](TWorkerContext& w, int32_t) -> int32_t {
        ForceIncomingDir(w.UserDataDir);
        TMailMsg record;
        record.Acnt = 1;
        AppendRecords(w.UserDataDir, {record, record});
        // Within the task the picture serves every further use.
        loadsInCheck = IniImageCache::Instance().Loads();
        EXPECT_EQ(LastRecordNumber(w.UserDataDir), 2);
        EXPECT_EQ(IniImageCache::Instance().Loads(), loadsInCheck);
        return 2;
    };
    ctx.Host = &host;
    TTaskRunner runner(CheckTask(-1, false), ctx);
    runner.Execute();
    EXPECT_EQ(host.Calls().back(), "done");
    EXPECT_EQ(LastRecordNumber(dir.wide()), 2);
    EXPECT_EQ(IniImageCache::Instance().Loads(), loadsInCheck + 1);
}

// Checks only that this build's defaults fill the POP3 check and the Get and Delete actions, with
// EXPECT_TRUE testing that each holds something callable.
TEST(TaskRunner, BuildProvidesPop3CheckFetchAndDelete) {
    const auto checks = DefaultAccountChecks();
    const auto actions = DefaultTaskActions();
    EXPECT_TRUE(checks.POP3);
    EXPECT_TRUE(actions.Get);
    EXPECT_TRUE(actions.Delete);
}
