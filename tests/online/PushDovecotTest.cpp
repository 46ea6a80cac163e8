// Push against the private Dovecot, through the task queue and the real IMAP
// check: a delivery is recorded without any timer, IDLE is renewed, a
// restarted server is connected again, a wrong password stops the watcher
// without a prompt, a removed account's watcher ends, and every watcher ends
// at exit while it waits.

#include "CoreApp.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "online/OnlineWindows.h"
#include "online/PushWatchers.h"
#include "support/DovecotServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Refuses every password prompt and counts the prompts, adds up the counts of new-message events,
// and ignores the timer calls.
class Windows : public OnlineWindows {
public:
    int asked = 0;
    int newMessages = 0;
    bool AskPassword(int32_t, char) override {
        ++asked;
        return false;
    }
    void OnTaskEvent(const TTaskEvent& event) override {
        if (const auto* e = std::get_if<TNewMessages>(&event))
            newMessages += e->Count;
    }
    void DisableCheckTimer() override {}
    void EnableCheckTimer() override {}
};

std::string Message(const std::string& subject) {
    return "From: Sender <s@example.org>\r\nTo: user@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\n\r\nBody\r\n";
}

class PushDovecotTest : public ::testing::Test {
protected:
    // One server serves the whole suite, and each test logs in as its own user, so mailbox
    // contents do not carry over between tests.
    static void SetUpTestSuite() {
        bool mustFail = false;
        server_ = TDovecotServer::StartOrExplain({{"push", "pw1"},
                                                  {"renew", "pw2"},
                                                  {"restart", "pw3"},
                                                  {"wrong", "pw4"},
                                                  {"gone", "pw5"},
                                                  {"stays", "pw6"},
                                                  {"exit1", "pw7"},
                                                  {"exit2", "pw8"}},
                                                 why_, mustFail);
        // Without mustFail, a missing server only records why_, and SetUp then skips every test
        // with it.
        if (!server_ && mustFail)
            throw std::runtime_error(why_);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_;
        App();
        savedTable_ = AccountTable;
        savedDir_ = UserDataDir;
        savedCheckTime_ = CheckTime;
        CheckTime = 0; // no timer: only push makes checks run
        UserDataDir = dir_.wide();
        // The temporary settings point TLS at the server's CA file and set both timeouts before
        // any watcher connects.
        TIniFileW ini(UserDataDir + u"/settings.ini");
        ini.WriteString(u"Main", u"CAFile", Utf8ToWide(server_->CaFile()));
        ini.WriteInteger(u"Main", u"ConnectTimeout", 10);
        ini.WriteInteger(u"Main", u"ReplyTimeout", 10);
        // The table starts empty; each test assigns its accounts before Start or Follow reads
        // them.
        AccountTable.clear();
    }
    void TearDown() override {
        // A skipped test saved nothing in SetUp, so restoring here would overwrite the globals
        // with default values.
        if (!server_)
            return;
        AccountTable = savedTable_;
        UserDataDir = savedDir_;
        CheckTime = savedCheckTime_;
    }

    // Builds an IMAP account on the local server; the POPServer and POPPort fields carry the IMAP
    // host and port.
    static TAcnt Account(int32_t number, const std::string& user, const std::string& password) {
        TAcnt a;
        a.AcntType = 0;
        a.AcntName = Utf8ToWide(user);
        a.Protocol = u"IMAP";
        a.POPServer = u"127.0.0.1";
        a.POPPort = server_->ImapPort();
        a.POPUser = Utf8ToWide(user);
        a.POPPass = Utf8ToWide(password);
        a.AcntNo = number;
        return a;
    }

    // Short backoffs let reconnect tests finish within PumpUntil's limits.
    static TPushTimings Quick() {
        TPushTimings t;
        t.backoffFirst = 100ms;
        t.backoffMost = 400ms;
        return t;
    }

    // A sessions value of 2 means the watcher has connected a second time, as after a server
    // restart.
    static bool IdlingWith(const TPushWatchers& w, int32_t acntNo, int sessions = 1) {
        const TPushWatcher* p = w.Watcher(acntNo);
        return p && p->State() == TPushState::Idling && p->Sessions() >= sessions;
    }

    // Delivers into the user's INBOX and waits (bounded) for the check the
    // watcher queues to record it.
    bool DeliverAndRecord(const std::string& user, TOnlineForm& form) {
        // The last record number is read before delivery, so success needs a newer record and an
        // idle queue, which only a check queued by the watcher can produce.
        const int32_t before = LastRecordNumber(UserDataDir);
        server_->AddMessage(user, "INBOX", Message("pushed to " + user));
        return PumpUntil(
            [&] { return LastRecordNumber(UserDataDir) > before && !form.Tasks().Working; });
    }

    TempDir dir_;
    TAcnts savedTable_;
    std::u16string savedDir_;
    int32_t savedCheckTime_ = 0;
    static std::unique_ptr<TDovecotServer> server_;
    static std::string why_;
};

std::unique_ptr<TDovecotServer> PushDovecotTest::server_;
std::string PushDovecotTest::why_;

TEST_F(PushDovecotTest, ADeliveryIsRecordedWithoutTheTimer) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    AccountTable = {Account(1, "push", "pw1")};
    // CheckTime is 0, so no timer runs; only the watcher can queue the check that records the
    // delivery.
    push.Start();
    ASSERT_TRUE(PumpUntil([&] { return IdlingWith(push, 1); }));
    EXPECT_TRUE(DeliverAndRecord("push", form));
    EXPECT_EQ(windows.newMessages, 1);
    EXPECT_EQ(windows.asked, 0);
    // The second delivery is news again.
    EXPECT_TRUE(DeliverAndRecord("push", form));
    // The total reaches 2 only if the second check counts just the new message and not the one
    // already recorded.
    EXPECT_EQ(windows.newMessages, 2);
}

TEST_F(PushDovecotTest, IdleIsRenewed) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    push.Timings.renewEvery = 200ms;
    AccountTable = {Account(2, "renew", "pw2")};
    push.Start();
    // Four or more idles within one session show IDLE being renewed on the same connection rather
    // than by reconnecting.
    ASSERT_TRUE(PumpUntil([&] { return push.Watcher(2) && push.Watcher(2)->Idles() >= 4; }));
    EXPECT_EQ(push.Watcher(2)->Sessions(), 1);
    EXPECT_TRUE(DeliverAndRecord("renew", form));
}

TEST_F(PushDovecotTest, ARestartedServerIsConnectedAgain) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    AccountTable = {Account(3, "restart", "pw3")};
    push.Start();
    ASSERT_TRUE(PumpUntil([&] { return IdlingWith(push, 3); }));
    server_->Restart();
    // The longer limit allows for the backoff between failed reconnect attempts while the server
    // restarts.
    ASSERT_TRUE(PumpUntil([&] { return IdlingWith(push, 3, 2); }, 20s));
    EXPECT_TRUE(DeliverAndRecord("restart", form));
}

TEST_F(PushDovecotTest, AWrongPasswordStopsTheWatcherWithoutAPrompt) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    AccountTable = {Account(4, "wrong", "not-it")};
    push.Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return push.Watcher(4) && push.Watcher(4)->State() == TPushState::Stopped; }));
    EXPECT_EQ(push.Watcher(4)->LastFailure().Kind, TFailureKind::LoginRefused);
    // A refused login must not reach the windows as a prompt, and no check is left running.
    EXPECT_EQ(windows.asked, 0);
    EXPECT_FALSE(form.Tasks().Working);
    // Reloading the same accounts leaves it stopped; a corrected password
    // starts it again.
    push.Follow();
    // Follow with unchanged accounts does not restart a watcher stopped by a refused login.
    EXPECT_EQ(push.Watcher(4)->State(), TPushState::Stopped);
    AccountTable = {Account(4, "wrong", "pw4")};
    push.Follow();
    ASSERT_TRUE(PumpUntil([&] { return IdlingWith(push, 4); }));
}

TEST_F(PushDovecotTest, ARemovedAccountsWatcherEnds) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    AccountTable = {Account(5, "gone", "pw5"), Account(6, "stays", "pw6")};
    push.Start();
    ASSERT_TRUE(PumpUntil([&] { return IdlingWith(push, 5) && IdlingWith(push, 6); }));
    const TPushWatcher* stays = push.Watcher(6);
    AccountTable = {Account(6, "stays", "pw6")};
    push.Follow();
    EXPECT_EQ(push.Count(), 1u);
    EXPECT_EQ(push.Watcher(5), nullptr);
    // The same pointer shows the watcher of the remaining account was kept, not replaced.
    EXPECT_EQ(push.Watcher(6), stays); // untouched: no new connection
    // A delivery to the removed account queues nothing; the other still works.
    server_->AddMessage("gone", "INBOX", Message("unwatched"));
    EXPECT_TRUE(DeliverAndRecord("stays", form));
    // Only the delivery to account 6 counts, so the delivery to the removed account queued no
    // check.
    EXPECT_EQ(windows.newMessages, 1);
    // Push switched off ends the watcher too.
    AccountTable[0].Push = false;
    push.Follow();
    EXPECT_EQ(push.Count(), 0u);
}

TEST_F(PushDovecotTest, ExitEndsWatchersThatWaitAndThatBackOff) {
    Windows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    push.Timings = Quick();
    // The watcher without a server sits in Waiting with a 60 s backoff, so StopAll must end it
    // while it waits.
    push.Timings.backoffFirst = 60s; // the one without a server waits long
    TAcnt nowhere = Account(9, "exit2", "pw8");
    // With nothing listening on this port, the watcher's connection fails and it backs off.
    nowhere.POPPort = 1; // nothing listens there
    AccountTable = {Account(7, "exit1", "pw7"), Account(8, "exit2", "pw8"), nowhere};
    push.Start();
    ASSERT_TRUE(PumpUntil([&] {
        return IdlingWith(push, 7) && IdlingWith(push, 8) && push.Watcher(9) &&
               push.Watcher(9)->State() == TPushState::Waiting;
    }));
    push.StopAll();
    EXPECT_EQ(push.Count(), 0u);
    // After StopAll the set counts as not started, and Follow creates no watchers.
    EXPECT_FALSE(push.Started());
    // Accounts loaded after the exit start nothing.
    push.Follow();
    EXPECT_EQ(push.Count(), 0u);
}

} // namespace
