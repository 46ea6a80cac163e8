#pragma once
// Everything one task reads while it runs on the worker thread, taken on the
// main thread when the task starts, so nothing it uses can change under it.

#include "core/Accounts.h"
#include "core/Failure.h"
#include "net/ConnectionSettings.h"
#include "net/HttpClient.h"
#include "net/ProtocolTrace.h"
#include "online/FailureNotes.h"
#include "online/OnlineTask.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// A failure a task reported with its note, kept for the log and the tray.
struct TReportedFailure {
    int32_t Position = -1; // in Accounts; -1 when no account is concerned
    TFailedWork Work = TFailedWork::Mail;
    TFailure Failure;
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
    // The protocol trace's file, when "Main"/"ProtocolTrace" is 1.
    std::shared_ptr<TTraceFile> Trace;
    // The failures reported so far, in order; the task runner takes them.
    std::vector<TReportedFailure> Failures;
    // Positions of the accounts whose server the work reached (the login
    // went through), in order; with Failures the task runner tells the tray
    // which fetches, deletions and replies succeeded.
    std::vector<int32_t> Reached;
    // Feed documents downloaded before their checks, by account position.
    std::map<int32_t, THttpResult> FeedReplies;
    // How long each of those downloads took: the log counts it in its
    // feed's check, which then only reads the reply.
    std::map<int32_t, std::chrono::milliseconds> FeedDownloadTimes;
};

// Worker thread. Posts the note of `failure` in `work`, naming the account
// at `position` (none when -1) and the reason, and keeps it in
// context.Failures.
void ReportFailure(TWorkerContext& context, int32_t position, TFailedWork work,
                   const TFailure& failure);
// Worker thread. Keeps `failure` in context.Failures for the log and the
// tray without a note: work that failed after its login (a listing the
// server refused, a connection that broke), where the user gets no note.
void RecordFailure(TWorkerContext& context, int32_t position, TFailedWork work,
                   const TFailure& failure);

// Main thread. Reads "Main"/"ConnectTimeout", "Main"/"ReplyTimeout",
// "Main"/"CheckDeadline" (seconds) and "Main"/"CAFile" of UserDataDir +
// "/settings.ini".
TConnectionSettings ReadConnectionSettings(const std::u16string& userDataDir);

// Main thread. The protocol trace's file (UserDataDir + "/ostrel-trace.log")
// when "Main"/"ProtocolTrace" of settings.ini is 1, otherwise none.
std::shared_ptr<TTraceFile> ReadProtocolTrace(const std::u16string& userDataDir);

// Worker thread. The stream a client talks through: `connection` itself, or,
// with the trace on, a tap (kept in `tap`) that records the dialogue under
// `name` ("POP3 host:port").
ILineStream& TracedStream(const std::shared_ptr<TTraceFile>& trace, ILineStream& connection,
                          std::unique_ptr<TTracedStream>& tap, const std::string& name);

// The checks and actions this build provides.
TAccountChecks DefaultAccountChecks();
TTaskActions DefaultTaskActions();
