#include "online/FetchAndDelete.h"

#include "core/CodePage.h"
#include "net/NetError.h"
#include "online/ImapFetchAndDelete.h"
#include "online/IncomingStore.h"
#include "online/Pop3Session.h"
#include "online/TaskHost.h"

namespace {

bool HasMessageOf(const TOnlineTask& task, const TAcnt& account) {
    for (const auto& m : task.Msgs)
        if (m.Acnt == account.AcntNo)
            return true;
    return false;
}

void GetPOP3Messages(TWorkerContext& context, const TOnlineTask& task, int32_t position) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    const bool goOn = EnsurePop3Password(context, position);
    TPop3Session session(context);
    const bool opened = OpenMailSession(context, position, session, goOn);
    if (opened) {
        const auto list = session.Identifiers();
        for (const auto& m : task.Msgs) {
            if (m.Acnt != account.AcntNo)
                continue;
            for (const auto& entry : list) {
                if (AnsiToWide(entry.uid) != m.UID)
                    continue;
                std::string text;
                try {
                    text = session.Client().Retrieve(entry.number);
                } catch (const ENetError&) {
                    text.clear();
                }
                if (!text.empty()) {
                    text += ".\r\n\r\n";
                    ForceIncomingDir(context.UserDataDir);
                    WriteMessageFile(context.UserDataDir, m.Number, text);
                }
                break;
            }
        }
    }
    EndMailSession(context, position, session, opened);
    // The file, if any, is complete before the viewer looks for it.
    context.Host->Post(TArrival{task.ViewerIndex});
}

} // namespace

void GetMessages(TWorkerContext& context, const TOnlineTask& task) {
    if (task.Msgs.empty())
        return;
    for (size_t p = 0; p < context.Accounts.size(); ++p) {
        const TAcnt& account = context.Accounts[p];
        if (HasMessageOf(task, account) && account.Protocol == u"POP3")
            GetPOP3Messages(context, task, static_cast<int32_t>(p));
        else if (HasMessageOf(task, account) && account.Protocol == u"IMAP")
            GetIMAPMessages(context, task, static_cast<int32_t>(p));
    }
}

void DeleteMessages(TWorkerContext& context, const TOnlineTask& task) {
    bool goOn = true;
    for (size_t p = 0; p < context.Accounts.size(); ++p) {
        const TAcnt& account = context.Accounts[p];
        if (HasMessageOf(task, account) && account.Protocol == u"IMAP") {
            DeleteIMAPMessages(context, task, static_cast<int32_t>(p), goOn);
            continue;
        }
        if (!HasMessageOf(task, account) || account.Protocol != u"POP3")
            continue;
        // A cancelled prompt also leaves every later account of the task alone.
        if (goOn && account.POPPass.empty())
            goOn = EnsurePop3Password(context, static_cast<int32_t>(p));
        TPop3Session session(context);
        const bool opened = OpenMailSession(context, static_cast<int32_t>(p), session, goOn);
        if (opened) {
            const auto list = session.Identifiers();
            for (const auto& m : task.Msgs) {
                if (m.Acnt != account.AcntNo)
                    continue;
                for (const auto& entry : list) {
                    if (AnsiToWide(entry.uid) != m.UID)
                        continue;
                    try {
                        session.Client().Delete(entry.number);
                    } catch (const ENetError&) {
                        // A refused DELE is ignored.
                    }
                }
            }
        }
        // Past the deadline the rest of this account's deletions were not made.
        EndMailSession(context, static_cast<int32_t>(p), session, opened);
    }
}
