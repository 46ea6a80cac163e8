#include "online/CheckIMAP.h"

#include "core/CodePage.h"
#include "message/MyMessage.h"
#include "net/NetError.h"
#include "online/IncomingStore.h"
#include "online/MailRecord.h"
#include "online/NewNumbers.h"
#include "online/TaskHost.h"
#include "online/UidFile.h"

#include <filesystem>

namespace {

std::u16string UidText(std::uint32_t uid) {
    const std::string digits = std::to_string(uid);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

int32_t CheckIMAPFolder(TWorkerContext& context, int32_t position, TImapSession& session,
                        const std::u16string& name, const std::vector<std::u16string>& seenList) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];

    // 1. The identifiers in message-number order; any failure leaves none.
    std::vector<std::uint32_t> serverList;
    try {
        serverList = session.Client().Uids(session.Select(name));
    } catch (const ENetError&) {
        serverList.clear();
    }
    // 2. Nothing listed, nothing to record.
    if (serverList.empty())
        return 0;

    // 3. The new list, in server order.
    std::vector<std::u16string> identifiers;
    identifiers.reserve(serverList.size());
    for (std::uint32_t uid : serverList)
        identifiers.push_back(UidText(uid));
    std::vector<std::uint32_t> newList;
    for (int32_t p : NewNumbers(identifiers, seenList))
        newList.push_back(serverList[static_cast<size_t>(p - 1)]);

    // 4. Header and size of each new message; a message without its header
    // is skipped and stays new. Each record goes to the store before its
    // identifier goes to the UID file, which is created by the first one.
    TMyMessage parse(true, "Ostrel v2.0");
    const std::u16string uidFileName = UidFileName(context.UserDataDir, account.AcntNo);
    TUidFile uidFile;
    int32_t count = 0;
    session.Client().HeadersAndSizes(newList, [&](const TImapHeaderResult& result) {
        if (!result.headerOk)
            return;
        const std::u16string uid = UidText(result.uid);
        TMailMsg msg = MailRecordFromHeader(parse, SplitHeaderLines(result.header), account.AcntNo,
                                            uid, result.sizeOk, result.size);
        msg.Mailbox = name;
        ForceIncomingDir(context.UserDataDir);
        AppendRecord(context.UserDataDir, msg);
        if (!uidFile.IsOpen())
            uidFile.Open(uidFileName);
        uidFile.Append(uid);
        ++count;
    });
    uidFile.Close();
    // 5.
    return count;
}

int32_t CheckIMAP(TWorkerContext& context, int32_t position) {
    TaskHost& host = *context.Host;
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];

    // 1. The seen list, read once for every mailbox; with OnlyNew off the
    // file starts afresh.
    const std::u16string uidFileName = UidFileName(context.UserDataDir, account.AcntNo);
    std::vector<std::u16string> seenList;
    std::error_code ec;
    if (std::filesystem::exists(WideToUtf8(uidFileName), ec)) {
        if (account.OnlyNew)
            seenList = ReadUidFile(uidFileName);
        else
            std::filesystem::remove(WideToUtf8(uidFileName), ec);
    }

    // 2 to 4. The password, asked for when none is stored; then TLS from the
    // first byte with SSL, greeting, CAPABILITY, STARTTLS when offered on a
    // clear connection, LOGIN (none after PREAUTH).
    const bool goOn = EnsureImapPassword(context, position);
    TImapSession session(context);
    // 6. Not connected: note 5, unless the user cancelled the prompt.
    if (!goOn || !session.Open(context.Accounts[static_cast<size_t>(position)])) {
        if (goOn)
            host.ReportNote(5, 2);
        return 0;
    }

    // 5. Every selectable mailbox in the order of the list.
    int32_t count = 0;
    for (const std::u16string& name : session.Mailboxes())
        count += CheckIMAPFolder(context, position, session, name, seenList);

    // 7.
    session.End();
    return count;
}
