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
    : host_(context.Host), settings_(context.Connection), trace_(context.Trace),
      connection_(context.Connection) {}

TPop3Session::~TPop3Session() {
    End();
}

std::optional<TFailure> TPop3Session::Open(const TAcnt& account) {
    try {
        if (account.POPPort <= 0 || account.POPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument,
                            TFailure{TFailureKind::BadPort, {}, account.POPPort, {}},
                            "port out of range");
        connection_.Connect(WideToUtf8(account.POPServer), static_cast<uint16_t>(account.POPPort),
                            account.SSL);
        TPop3Options options;
        options.requireTls = account.TLSSeen && !account.SSL;
        ILineStream& stream =
            TracedStream(trace_, connection_, tap_,
                         "POP3 " + connection_.Host() + ":" + std::to_string(account.POPPort));
        client_ = std::make_unique<TPop3Client>(stream, TPop3Limits{}, options);
        // Credentials go out as UTF-8, as servers on this platform store them.
        client_->Open(WideToUtf8(account.POPUser), WideToUtf8(account.POPPass));
        if (client_->UpgradedWithStls() && !account.TLSSeen && host_)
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

TFailure TPop3Session::BrokenBy() const {
    TFailure failure = client_ && !client_->Usable() ? client_->BrokenBy() : brokenBy_;
    if (TimedOut() && failure.Kind != TFailureKind::TimedOut) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(settings_.checkDeadline).count();
        failure = TFailure{TFailureKind::TimedOut, connection_.Host(), seconds,
                           "the connection's deadline has passed"};
    }
    return failure;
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
        if (!client_->Usable())
            brokenBy_ = client_->BrokenBy();
        client_->Quit();
        client_.reset();
    }
    connection_.Close();
}
