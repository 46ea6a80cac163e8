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

TPop3Session::TPop3Session(const TWorkerContext& context)
    : host_(context.Host), connection_(context.Connection) {}

TPop3Session::~TPop3Session() {
    End();
}

bool TPop3Session::Open(const TAcnt& account) {
    try {
        if (account.POPPort <= 0 || account.POPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument, "port out of range");
        connection_.Connect(WideToUtf8(account.POPServer), static_cast<uint16_t>(account.POPPort),
                            account.SSL);
        TPop3Options options;
        options.requireTls = account.TLSSeen && !account.SSL;
        client_ = std::make_unique<TPop3Client>(connection_, TPop3Limits{}, options);
        // Credentials go out as UTF-8, as servers on this platform store them.
        client_->Open(WideToUtf8(account.POPUser), WideToUtf8(account.POPPass));
        if (client_->UpgradedWithStls() && !account.TLSSeen && host_)
            host_->Post(TTlsSeen{account.AcntNo});
        return true;
    } catch (const std::exception&) {
        client_.reset();
        connection_.Close();
        return false;
    }
}

std::vector<TPop3Uid> TPop3Session::Identifiers() {
    try {
        return client_->UniqueIds();
    } catch (const ENetError&) {
        return {};
    }
}

void TPop3Session::End() {
    if (client_) {
        client_->Quit();
        client_.reset();
    }
    connection_.Close();
}
