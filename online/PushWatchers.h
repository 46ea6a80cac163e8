#pragma once
// The push watchers of every IMAP account that has a stored password and
// "Push" on, kept in step with AccountTable. A watcher's news queues a check
// of its account through the task queue (the check of the account submenu,
// without the "no new messages" note), at most one waiting per account.

#include "online/PushWatcher.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class TOnlineForm;

// True when the account gets a watcher: an IMAP mail account with "Push"
// on, a server, a user and a stored password (a watcher never prompts).
bool WantsPushWatcher(const TAcnt& account);

class TPushWatchers : public QObject {
public:
    // Main thread. Nothing runs before Start().
    explicit TPushWatchers(TOnlineForm& online, QObject* parent = nullptr);
    // Main thread. Ends every watcher.
    ~TPushWatchers() override;

    // Main thread. From now on the watchers follow AccountTable.
    void Start();
    bool Started() const { return started_; }
    // Main thread. Starts a watcher for each account that wants one and has
    // none; replaces one whose account changed (server, port, TLS, user,
    // password); ends those whose account is gone or no longer wants one.
    // A watcher stopped by a refused login stays stopped until its account
    // changes or SettingsChanged().
    void Follow();
    // Main thread. The program's settings changed: stopped watchers start
    // again, with the connection settings read anew.
    void SettingsChanged();
    // Main thread. Every watcher drops its connection and connects again at
    // once (after a resume, or when the network is back).
    void ReconnectAll();
    // Main thread. Ends every watcher: all are told first, then joined, so
    // the whole takes about as long as the slowest single cancel.
    void StopAll();

    // The watchers' timings; tests shorten them before Start().
    TPushTimings Timings;

    // The watcher of account number acntNo, if any (tests, the tooltip).
    const TPushWatcher* Watcher(int32_t acntNo) const;
    std::size_t Count() const { return watchers_.size(); }

private:
    // Main thread. A watcher's news: a check of its account, unless one is
    // already waiting in the queue.
    void OnNews(TPushWatcher* watcher);
    std::unique_ptr<TPushWatcher> Make(const TAcnt& account);

    TOnlineForm& online_;
    bool started_ = false;
    std::map<int32_t, std::unique_ptr<TPushWatcher>> watchers_; // by AcntNo
};
