#include "online/ImapSession.h"

#include "core/CodePage.h"
#include "core/IniText.h"
#include "net/ModifiedUtf7.h"
#include "net/NetError.h"
#include "online/TaskHost.h"

#include <algorithm>

bool EnsureImapPassword(TWorkerContext& context, int32_t position) {
    TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    if (!account.POPPass.empty())
        return true;
    return context.Host->AskPasswordFor(position, 'I', account);
}

std::u16string MailboxNameText(const std::string& wireName) {
    if (auto decoded = DecodeModifiedUtf7(wireName))
        return std::move(*decoded);
    return Utf8ToWide(wireName);
}

TImapSession::TImapSession(const TWorkerContext& context, TImapLimits limits)
    : TMailSession(context, "IMAP"), limits_(limits) {}

TImapSession::~TImapSession() {
    End();
}

void TImapSession::LogIn(const TAcnt& account, ILineStream& stream) {
    TImapOptions options;
    options.requireTls = account.TLSSeen && !account.SSL;
    client_ = std::make_unique<TImapClient>(stream, limits_, options);
    // Credentials go out as UTF-8, as servers on this platform store them.
    client_->Open(WideToUtf8(account.POPUser), WideToUtf8(account.POPPass));
    if (client_->UpgradedWithStartTls() && !account.TLSSeen && Host())
        Host()->Post(TTlsSeen{account.AcntNo});
}

const TFailure* TImapSession::ClientBrokenBy() const {
    return client_ && !client_->Usable() ? &client_->BrokenBy() : nullptr;
}

void TImapSession::DropClient(bool polite) noexcept {
    if (client_ && polite)
        client_->Logout();
    client_.reset();
}

std::vector<std::u16string> TImapSession::Mailboxes() {
    std::vector<std::u16string> names;
    wireNames_.clear();
    try {
        for (const TImapMailbox& box : client_->List()) {
            // A \Noselect name is only a level of the hierarchy.
            if (!box.selectable)
                continue;
            std::u16string name = MailboxNameText(box.name);
            // A name with control characters (a literal may carry CR LF,
            // modified UTF-7 any line separator) could not go into the store
            // as one value: the record's "Mailbox" would no longer name it,
            // and fetching or deleting would reach another mailbox. No real
            // mailbox is named so.
            if (std::any_of(name.begin(), name.end(),
                            [](char16_t c) { return c < 0x20 || c == 0x7f || IsIniUnsafeChar(c); }))
                continue;
            if (EncodeModifiedUtf7(name) != box.name)
                wireNames_[name] = box.name;
            names.push_back(std::move(name));
        }
    } catch (const ENetError& e) {
        ListingFailed(e.Reason());
        names.clear();
    }
    return names;
}

std::string TImapSession::WireName(const std::u16string& name) const {
    const auto wire = wireNames_.find(name);
    return wire != wireNames_.end() ? wire->second : EncodeModifiedUtf7(name);
}

std::uint32_t TImapSession::Select(const std::u16string& name) {
    return client_->Select(WireName(name));
}
