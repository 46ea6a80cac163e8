#include "online/CheckIMAP.h"

#include "core/CodePage.h"
#include "message/MyMessage.h"
#include "net/NetError.h"
#include "online/IncomingStore.h"
#include "online/MailRecord.h"
#include "online/NewNumbers.h"
#include "online/RecordBatch.h"
#include "online/TaskHost.h"
#include "online/UidFile.h"

#include <filesystem>
#include <utility>

namespace {

std::u16string UidText(std::uint32_t uid) {
    const std::string digits = std::to_string(uid);
    return std::u16string(digits.begin(), digits.end());
}

bool IsInbox(const std::u16string& name) {
    static constexpr std::u16string_view kInbox = u"INBOX";
    if (name.size() != kInbox.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != kInbox[i])
            return false;
    }
    return true;
}

// What goes before the UID on the mailbox's lines of the UID file. IMAP UIDs
// are unique within one mailbox only, and the account's mailboxes share one
// UID file: a bare "7" from INBOX would hide message 7 of every other
// mailbox, so other mailboxes' lines carry the name as the server spells it
// and a space. INBOX keeps bare UIDs, the lines files have always held.
std::u16string SeenPrefix(TImapSession& session, const std::u16string& name) {
    if (IsInbox(name))
        return {};
    return Utf8ToWide(session.WireName(name)) + u" ";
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
    const std::u16string prefix = SeenPrefix(session, name);
    std::vector<std::u16string> identifiers;
    identifiers.reserve(serverList.size());
    for (std::uint32_t uid : serverList)
        identifiers.push_back(prefix + UidText(uid));
    std::vector<std::uint32_t> newList;
    for (int32_t p : NewNumbers(identifiers, seenList))
        newList.push_back(serverList[static_cast<size_t>(p - 1)]);

    // 4. Header and size of each new message; a message without its header
    // is skipped and stays new. The records go to the store in batches, each
    // batch before its identifiers go to the UID file (created by the first).
    TMyMessage parse(true, "Ostrel v2.0");
    TUidFile uidFile;
    TRecordBatch batch(context.UserDataDir, UidFileName(context.UserDataDir, account.AcntNo),
                       uidFile);
    int32_t count = 0;
    session.Client().HeadersAndSizes(newList, [&](const TImapHeaderResult& result) {
        if (!result.headerOk)
            return;
        const std::u16string uid = UidText(result.uid);
        TMailMsg msg = MailRecordFromHeader(parse, SplitHeaderLines(result.header), account.AcntNo,
                                            uid, result.sizeOk, result.size);
        msg.Mailbox = name;
        batch.Add(std::move(msg), prefix + uid);
        ++count;
    });
    batch.Flush();
    uidFile.Close();
    // 5.
    return count;
}

int32_t CheckIMAP(TWorkerContext& context, int32_t position) {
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
    // 6. Not connected: note 5 with its reason, unless the user cancelled
    // the prompt.
    if (!OpenMailSession(context, position, session, goOn))
        return 0;

    // 5. Every selectable mailbox in the order of the list.
    int32_t count = 0;
    for (const std::u16string& name : session.Mailboxes())
        count += CheckIMAPFolder(context, position, session, name, seenList);

    // 7. A server that kept the check past its deadline fails the account
    // like one that can't be reached; a refused mailbox list or a connection
    // that broke fails it without a note. What was recorded stays recorded.
    EndMailSession(context, position, session, true);
    return count;
}
