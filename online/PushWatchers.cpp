#include "online/PushWatchers.h"

#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "online/OnlineForm.h"
#include "online/WorkerContext.h"

#include <QMetaObject>

#include <algorithm>

#include <vector>

namespace {

// The fields a watcher's connection and login are made of: a change of any
// of them replaces the watcher, and lets a stopped one try again.
bool SameConnection(const TAcnt& a, const TAcnt& b) {
    return a.POPServer == b.POPServer && a.POPPort == b.POPPort && a.SSL == b.SSL &&
           a.TLSSeen == b.TLSSeen && a.POPUser == b.POPUser && a.POPPass == b.POPPass;
}

} // namespace

bool WantsPushWatcher(const TAcnt& account) {
    return account.AcntType == 0 && account.Protocol == u"IMAP" && account.Push &&
           !account.POPServer.empty() && !account.POPUser.empty() && !account.POPPass.empty();
}

TPushWatchers::TPushWatchers(TOnlineForm& online, QObject* parent)
    : QObject(parent), online_(online) {}

TPushWatchers::~TPushWatchers() {
    StopAll();
}

void TPushWatchers::Start() {
    started_ = true;
    Follow();
}

std::unique_ptr<TPushWatcher> TPushWatchers::Make(const TAcnt& account) {
    auto onNews = [this](TPushWatcher* watcher) {
        // Queued to the main thread; dropped by Qt if this object is gone.
        QMetaObject::invokeMethod(
            this, [this, watcher] { OnNews(watcher); }, Qt::QueuedConnection);
    };
    return std::make_unique<TPushWatcher>(account, ReadConnectionSettings(UserDataDir),
                                          ReadProtocolTrace(UserDataDir), Timings,
                                          std::move(onNews));
}

void TPushWatchers::Follow() {
    if (!started_)
        return;
    std::map<int32_t, const TAcnt*> wanted;
    for (const TAcnt& a : AccountTable)
        if (WantsPushWatcher(a))
            wanted.emplace(a.AcntNo, &a);
    // All that end are told first and joined together.
    std::vector<std::unique_ptr<TPushWatcher>> ending;
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        const auto w = wanted.find(it->first);
        if (w == wanted.end() || !SameConnection(it->second->Account(), *w->second)) {
            it->second->Stop();
            ending.push_back(std::move(it->second));
            it = watchers_.erase(it);
        } else {
            ++it;
        }
    }
    ending.clear();
    for (const auto& [acntNo, account] : wanted)
        if (!watchers_.count(acntNo))
            watchers_.emplace(acntNo, Make(*account));
}

void TPushWatchers::SettingsChanged() {
    if (!started_)
        return;
    std::vector<std::unique_ptr<TPushWatcher>> ending;
    for (auto& [acntNo, watcher] : watchers_) {
        if (watcher->State() != TPushState::Stopped)
            continue;
        watcher->Stop();
        ending.push_back(std::move(watcher));
    }
    ending.clear();
    for (auto& [acntNo, watcher] : watchers_)
        if (!watcher)
            for (const TAcnt& a : AccountTable)
                if (a.AcntNo == acntNo)
                    watcher = Make(a);
    std::erase_if(watchers_, [](const auto& entry) { return !entry.second; });
}

void TPushWatchers::ReconnectAll() {
    for (auto& [acntNo, watcher] : watchers_)
        watcher->Reconnect();
}

void TPushWatchers::StopAll() {
    started_ = false;
    for (auto& [acntNo, watcher] : watchers_)
        watcher->Stop();
    watchers_.clear();
}

const TPushWatcher* TPushWatchers::Watcher(int32_t acntNo) const {
    const auto it = watchers_.find(acntNo);
    return it == watchers_.end() ? nullptr : it->second.get();
}

void TPushWatchers::OnNews(TPushWatcher* watcher) {
    // The watcher may have been replaced or ended since it posted.
    const auto it = std::find_if(watchers_.begin(), watchers_.end(), [watcher](const auto& entry) {
        return entry.second.get() == watcher;
    });
    if (it == watchers_.end())
        return;
    watcher->NewsTaken();
    for (std::size_t i = 0; i < AccountTable.size(); ++i) {
        if (AccountTable[i].AcntNo != it->first)
            continue;
        const auto position = static_cast<int32_t>(i);
        if (!online_.CheckWaiting(position))
            online_.AddCheckTask(position, false);
        return;
    }
}
