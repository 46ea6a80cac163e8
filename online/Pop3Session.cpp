#include "online/Pop3Session.h"

#include "core/CodePage.h"
#include "net/NetError.h"
#include "online/TaskHost.h"

bool EnsurePop3Password(TWorkerContext& context, int32_t position) {
    TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    if (!account.POPPass.empty())
        return true;
    return context.Host->AskPasswordFor(position, 'P', account);
}

TPop3Session::TPop3Session(const TWorkerContext& context) : TMailSession(context, "POP3") {}

TPop3Session::~TPop3Session() {
    End();
}

void TPop3Session::LogIn(const TAcnt& account, ILineStream& stream) {
    TPop3Options options;
    options.requireTls = account.TLSSeen && !account.SSL;
    client_ = std::make_unique<TPop3Client>(stream, TPop3Limits{}, options);
    // Credentials go out as UTF-8, as servers on this platform store them.
    client_->Open(WideToUtf8(account.POPUser), WideToUtf8(account.POPPass));
    if (client_->UpgradedWithStls() && !account.TLSSeen && Host())
        Host()->Post(TTlsSeen{account.AcntNo});
}

const TFailure* TPop3Session::ClientBrokenBy() const {
    return client_ && !client_->Usable() ? &client_->BrokenBy() : nullptr;
}

void TPop3Session::DropClient(bool polite) noexcept {
    if (client_ && polite)
        client_->Quit();
    client_.reset();
}

std::vector<TPop3Uid> TPop3Session::Identifiers() {
    try {
        return client_->UniqueIds();
    } catch (const ENetError& e) {
        ListingFailed(e.Reason());
        return {};
    }
}
