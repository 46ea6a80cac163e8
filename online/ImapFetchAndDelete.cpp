#include "online/ImapFetchAndDelete.h"

#include "core/CodePage.h"
#include "net/NetError.h"
#include "online/ImapSession.h"
#include "online/IncomingStore.h"
#include "online/TaskHost.h"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace {

std::optional<std::uint32_t> UidOf(const std::u16string& text) {
    std::string digits;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits += static_cast<char>(c);
    }
    std::uint32_t uid = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || uid == 0)
        return std::nullopt;
    return uid;
}

std::u16string MailboxOf(const TMailMsg& m) {
    return m.Mailbox.empty() ? u"INBOX" : m.Mailbox;
}

} // namespace

std::string ImapMessageFileText(const std::string& message) {
    if (message.empty())
        return {};
    std::string text;
    text.reserve(message.size() + message.size() / 32 + 8);
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        const std::size_t next = end == std::string::npos ? message.size() : end + 1;
        if (end == std::string::npos)
            end = message.size();
        if (end > start && message[end - 1] == '\r')
            --end;
        text.append(message, start, end - start);
        text += "\r\n";
        start = next;
    }
    text += ".\r\n\r\n";
    return text;
}

void GetIMAPMessages(TWorkerContext& context, const TOnlineTask& task, int32_t position) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    const bool goOn = EnsureImapPassword(context, position);
    TImapSession session(context);
    const bool opened = OpenMailSession(context, position, session, goOn);
    if (opened) {
        std::optional<std::u16string> selected;
        for (const auto& m : task.Msgs) {
            if (m.Acnt != account.AcntNo)
                continue;
            const auto uid = UidOf(m.UID);
            if (!uid)
                continue;
            std::string message;
            try {
                if (selected != MailboxOf(m)) {
                    selected.reset();
                    session.Select(MailboxOf(m));
                    selected = MailboxOf(m);
                }
                message = session.Client().Body(*uid);
            } catch (const ENetError&) {
                message.clear();
            }
            const std::string text = ImapMessageFileText(message);
            if (!text.empty()) {
                ForceIncomingDir(context.UserDataDir);
                WriteMessageFile(context.UserDataDir, m.Number, text);
            }
        }
    }
    EndMailSession(context, position, session, opened);
    // The file, if any, is complete before the viewer looks for it.
    context.Host->Post(TArrival{task.ViewerIndex});
}

void DeleteIMAPMessages(TWorkerContext& context, const TOnlineTask& task, int32_t position,
                        bool& goOn) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    if (goOn && account.POPPass.empty())
        goOn = EnsureImapPassword(context, position);
    TImapSession session(context);
    const bool opened = OpenMailSession(context, position, session, goOn);
    if (opened) {
        // One selection per mailbox, in the order the task first names it.
        std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>> byMailbox;
        for (const auto& m : task.Msgs) {
            const auto uid = UidOf(m.UID);
            if (m.Acnt != account.AcntNo || !uid)
                continue;
            auto it = byMailbox.begin();
            while (it != byMailbox.end() && it->first != MailboxOf(m))
                ++it;
            if (it == byMailbox.end())
                it = byMailbox.insert(byMailbox.end(), {MailboxOf(m), {}});
            it->second.push_back(*uid);
        }
        for (const auto& [mailbox, uids] : byMailbox) {
            try {
                session.Select(mailbox);
                std::vector<std::uint32_t> marked;
                for (std::uint32_t uid : uids) {
                    try {
                        session.Client().MarkDeleted(uid);
                        marked.push_back(uid);
                    } catch (const ENetError&) {
                        // A refused flag is ignored, as a refused DELE is.
                        if (!session.Client().Usable())
                            throw;
                    }
                }
                if (!marked.empty())
                    session.Client().Expunge(marked);
            } catch (const ENetError&) {
                // This mailbox stays as it is; the next one goes on.
            }
        }
    }
    // Past the deadline the rest of this account's deletions were not made.
    EndMailSession(context, position, session, opened);
}
