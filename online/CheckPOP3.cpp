#include "online/CheckPOP3.h"

#include "core/CodePage.h"
#include "message/MyMessage.h"
#include "online/IncomingStore.h"
#include "online/MailRecord.h"
#include "online/NewNumbers.h"
#include "online/Pop3Session.h"
#include "online/RecordBatch.h"
#include "online/TaskHost.h"
#include "online/UidFile.h"

#include <filesystem>
#include <utility>

namespace {

// Identifiers are printable ASCII by the protocol; those are widened as they
// are, and only anything else goes through the code page (which costs a
// conversion set-up per call, noticeable over a listing of thousands).
std::u16string IdentifierText(const std::string& uid) {
    std::u16string out;
    out.reserve(uid.size());
    for (unsigned char c : uid) {
        if (c >= 0x80)
            return AnsiToWide(uid);
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

} // namespace

int32_t CheckPOP3(TWorkerContext& context, int32_t position) {
    TAcnt& account = context.Accounts[static_cast<size_t>(position)];

    // 1. The parse object and the incoming folder.
    TMyMessage parse(true, "Ostrel v2.0");
    ForceIncomingDir(context.UserDataDir);

    // 2. The seen list; with OnlyNew off the file starts afresh.
    const std::u16string uidFileName = UidFileName(context.UserDataDir, account.AcntNo);
    std::vector<std::u16string> seenList;
    std::error_code ec;
    if (std::filesystem::exists(WideToUtf8(uidFileName), ec)) {
        if (account.OnlyNew)
            seenList = ReadUidFile(uidFileName);
        else
            std::filesystem::remove(WideToUtf8(uidFileName), ec);
    }

    // 3. The UID file exists from here on, even if nothing is recorded.
    TUidFile uidFile(uidFileName);

    // 4 to 6. The password, asked for when none is stored; then TLS from the
    // first byte with SSL, greeting, CAPA, STLS when offered on a clear
    // connection, USER, PASS.
    const bool goOn = EnsurePop3Password(context, position);
    TPop3Session session(context);
    // 7. Not connected: note 5 with its reason, unless the user cancelled
    // the prompt.
    if (!OpenMailSession(context, position, session, goOn))
        return 0;

    // 8. The identifier listing; a failed listing records nothing.
    const std::vector<TPop3Uid> serverList = session.Identifiers();
    int32_t count = 0;

    // 9. Headers and sizes of the new messages, in ascending order; the
    // records go to the store in batches, each batch before its identifiers
    // go to the UID file.
    if (!serverList.empty()) {
        std::vector<std::u16string> identifiers;
        identifiers.reserve(serverList.size());
        for (const auto& entry : serverList)
            identifiers.push_back(IdentifierText(entry.uid));
        std::vector<int32_t> numbers;
        std::vector<size_t> positions;
        for (int32_t p : NewNumbers(identifiers, seenList)) {
            positions.push_back(static_cast<size_t>(p - 1));
            numbers.push_back(serverList[static_cast<size_t>(p - 1)].number);
        }
        TRecordBatch batch(context.UserDataDir, uidFileName, uidFile);
        size_t next = 0;
        session.Client().HeadersAndSizes(numbers, true, [&](const TPop3HeaderResult& result) {
            const std::u16string& uid = identifiers[positions[next++]];
            if (!result.headerOk)
                return; // new again at the next check
            TMailMsg msg = MailRecordFromHeader(parse, SplitHeaderLines(result.header),
                                                account.AcntNo, uid, result.sizeOk, result.size);
            batch.Add(std::move(msg), uid);
            ++count;
        });
        batch.Flush();
    }

    // 11. Close the UID file, end the session politely. A server that kept
    // the check past its deadline fails the account like one that can't be
    // reached; a refused listing or a connection that broke fails it without
    // a note. What was recorded before stays recorded.
    uidFile.Close();
    EndMailSession(context, position, session, true);
    return count;
}
