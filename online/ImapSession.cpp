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
    : host_(context.Host), settings_(context.Connection), limits_(limits), trace_(context.Trace),
      connection_(context.Connection) {}

TImapSession::~TImapSession() {
    End();
}

std::optional<TFailure> TImapSession::Open(const TAcnt& account) {
    try {
        if (account.POPPort <= 0 || account.POPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument,
                            TFailure{TFailureKind::BadPort, {}, account.POPPort, {}},
                            "port out of range");
        connection_.Connect(WideToUtf8(account.POPServer), static_cast<uint16_t>(account.POPPort),
                            account.SSL);
        TImapOptions options;
        options.requireTls = account.TLSSeen && !account.SSL;
        ILineStream& stream =
            TracedStream(trace_, connection_, tap_,
                         "IMAP " + connection_.Host() + ":" + std::to_string(account.POPPort));
        client_ = std::make_unique<TImapClient>(stream, limits_, options);
        // Credentials go out as UTF-8, as servers on this platform store them.
        client_->Open(WideToUtf8(account.POPUser), WideToUtf8(account.POPPass));
        if (client_->UpgradedWithStartTls() && !account.TLSSeen && host_)
            host_->Post(TTlsSeen{account.AcntNo});
        return std::nullopt;
    } catch (const ENetError& e) {
        client_.reset();
        connection_.Close();
        return e.Reason();
    } catch (const std::exception& e) {
        client_.reset();
        connection_.Close();
        return TFailure{TFailureKind::ProtocolError, WideToUtf8(account.POPServer), 0, e.what()};
    }
}

TFailure TImapSession::BrokenBy() const {
    TFailure failure = client_ && !client_->Usable() ? client_->BrokenBy() : brokenBy_;
    if (TimedOut() && failure.Kind != TFailureKind::TimedOut) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(settings_.checkDeadline).count();
        failure = TFailure{TFailureKind::TimedOut, connection_.Host(), seconds,
                           "the connection's deadline has passed"};
    }
    return failure;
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
    } catch (const ENetError&) {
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

void TImapSession::End() {
    if (client_) {
        if (!client_->Usable())
            brokenBy_ = client_->BrokenBy();
        client_->Logout();
        client_.reset();
    }
    connection_.Close();
}
