#pragma once
// Everything one task reads while it runs on the worker thread, taken on the
// main thread when the task starts, so nothing it uses can change under it.

#include "core/Accounts.h"
#include "net/ConnectionSettings.h"
#include "net/HttpClient.h"
#include "online/OnlineTask.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TaskHost;
struct TWorkerContext;

// The check of one account at a position of the account copy; returns the
// number of new messages or items it recorded.
using TAccountCheck = std::function<int32_t(TWorkerContext&, int32_t position)>;
// The work of a fetch, delete or send task.
using TTaskAction = std::function<void(TWorkerContext&, const TOnlineTask&)>;

struct TAccountChecks {
    TAccountCheck POP3;
    TAccountCheck IMAP;
    TAccountCheck RSS;
    // Downloads the documents of the feeds at the positions side by side into
    // the context's FeedReplies, for RSS to record in account order; empty
    // for none.
    std::function<void(TWorkerContext&, const std::vector<int32_t>& positions)> PrefetchRSS;
};

struct TTaskActions {
    TTaskAction Get;
    TTaskAction Delete;
    TTaskAction Send;
};

struct TWorkerContext {
    // A copy of AccountTable taken when the task started; a password typed
    // into a prompt is written here and into AccountTable.
    TAcnts Accounts;
    std::u16string UserDataDir;
    bool NotifyOn = true;
    // Time limits and extra CA file of every connection of this task.
    TConnectionSettings Connection;
    TAccountChecks Checks;
    TTaskActions Actions;
    TaskHost* Host = nullptr;
    // Feed documents downloaded before their checks, by account position.
    std::map<int32_t, THttpResult> FeedReplies;
};

// Main thread. Reads "Main"/"ConnectTimeout", "Main"/"ReplyTimeout",
// "Main"/"CheckDeadline" (seconds) and "Main"/"CAFile" of UserDataDir +
// "/settings.ini".
TConnectionSettings ReadConnectionSettings(const std::u16string& userDataDir);

// The checks and actions this build provides.
TAccountChecks DefaultAccountChecks();
TTaskActions DefaultTaskActions();
