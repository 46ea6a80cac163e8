/*
 * Helpers that a task's worker uses through its TWorkerContext. They keep failures in the context
 * and post them through the host as notes, read the connection limits and the trace switch from
 * settings.ini, wrap a connection in a trace tap, and bind the default checks and actions.
 * ReportFailure records the failure before it posts, so the failure is kept even when no host is
 * set.
 */
#include "online/WorkerContext.h"

#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "online/CheckIMAP.h"
#include "online/CheckPOP3.h"
#include "online/CheckRSS.h"
#include "online/FeedPrefetch.h"
#include "online/FetchAndDelete.h"
#include "online/SendMessage.h"
#include "online/TaskHost.h"

void ReportFailure(TWorkerContext& context, int32_t position, TFailedWork work,
                   const TFailure& failure) {
    std::u16string account;
    // A position outside the account copy, such as -1, leaves the account name in the note empty.
    if (position >= 0 && static_cast<size_t>(position) < context.Accounts.size())
        account = context.Accounts[static_cast<size_t>(position)].AcntName;
    RecordFailure(context, position, work, failure);
    // Without a host the failure is only kept in context.Failures.
    if (context.Host)
        context.Host->Post(TNote{FailureNote(failure.Kind, work), 2, account, failure});
}

void RecordFailure(TWorkerContext& context, int32_t position, TFailedWork work,
                   const TFailure& failure) {
    context.Failures.push_back({position, work, failure});
}

TConnectionSettings ReadConnectionSettings(const std::u16string& userDataDir) {
    TMemIniFileW ini(userDataDir + u"/settings.ini");
    // Missing keys fall back to a 30 s connect limit, a 60 s reply limit, a 300 s deadline and no
    // CA file.
    return MakeConnectionSettings(ini.ReadInteger(u"Main", u"ConnectTimeout", 30),
                                  ini.ReadInteger(u"Main", u"ReplyTimeout", 60),
                                  WideToUtf8(ini.ReadString(u"Main", u"CAFile", u"")),
                                  ini.ReadInteger(u"Main", u"CheckDeadline", 300));
}

std::shared_ptr<TTraceFile> ReadProtocolTrace(const std::u16string& userDataDir) {
    TMemIniFileW ini(userDataDir + u"/settings.ini");
    if (ini.ReadInteger(u"Main", u"ProtocolTrace", 0) != 1)
        return nullptr;
    // One file for the whole process: its lock keeps lines whole.
    static std::shared_ptr<TTraceFile> file;
    const std::string path = WideToUtf8(userDataDir) + "/ostrel-trace.log";
    // The shared file is made anew only when the path differs from the last call's, that is, for
    // another user data folder; otherwise every caller gets the same object.
    if (!file || file->Path() != path)
        file = std::make_shared<TTraceFile>(path);
    return file;
}

ILineStream& TracedStream(const std::shared_ptr<TTraceFile>& trace, ILineStream& connection,
                          std::unique_ptr<TTracedStream>& tap, const std::string& name) {
    if (!trace)
        return connection;
    // The tap lives in the caller's `tap`, so the returned reference is good only while `tap`
    // holds it. The trace first notes the connection under `name`.
    tap = std::make_unique<TTracedStream>(connection, *trace, name);
    trace->Write(name, "connected");
    return *tap;
}

TAccountChecks DefaultAccountChecks() {
    TAccountChecks checks;
    checks.POP3 = [](TWorkerContext& context, int32_t position) {
        return CheckPOP3(context, position);
    };
    checks.IMAP = [](TWorkerContext& context, int32_t position) {
        return CheckIMAP(context, position);
    };
    checks.RSS = [](TWorkerContext& context, int32_t position) {
        return CheckRSS(context, position);
    };
    checks.PrefetchRSS = PrefetchFeeds;
    return checks;
}

TTaskActions DefaultTaskActions() {
    TTaskActions actions;
    actions.Get = GetMessages;
    actions.Delete = DeleteMessages;
    actions.Send = SendMessage;
    return actions;
}
