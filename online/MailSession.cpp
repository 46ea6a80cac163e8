#include "online/MailSession.h"

#include "core/CodePage.h"
#include "net/NetError.h"

#include <chrono>
#include <exception>

TMailSession::TMailSession(const TWorkerContext& context, std::string protocol)
    : host_(context.Host), settings_(context.Connection), protocol_(std::move(protocol)),
      trace_(context.Trace), connection_(context.Connection) {}

std::optional<TFailure> TMailSession::Open(const TAcnt& account) {
    try {
        if (account.POPPort <= 0 || account.POPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument,
                            TFailure{TFailureKind::BadPort, {}, account.POPPort, {}},
                            "port out of range");
        connection_.Connect(WideToUtf8(account.POPServer), static_cast<uint16_t>(account.POPPort),
                            account.SSL);
        ILineStream& stream = TracedStream(trace_, connection_, tap_,
                                           protocol_ + " " + connection_.Host() + ":" +
                                               std::to_string(account.POPPort));
        LogIn(account, stream);
        return std::nullopt;
    } catch (const ENetError& e) {
        DropClient(false);
        connection_.Close();
        return e.Reason();
    } catch (const std::exception& e) {
        DropClient(false);
        connection_.Close();
        return TFailure{TFailureKind::ProtocolError, WideToUtf8(account.POPServer), 0, e.what()};
    }
}

TFailure TMailSession::BrokenBy() const {
    const TFailure* broken = ClientBrokenBy();
    TFailure failure = broken ? *broken : brokenBy_;
    if (TimedOut() && failure.Kind != TFailureKind::TimedOut) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(settings_.checkDeadline).count();
        failure = TFailure{TFailureKind::TimedOut, connection_.Host(), seconds,
                           "the connection's deadline has passed"};
    }
    return failure;
}

TFailure TMailSession::CutShortBy() const {
    const TFailure broken = BrokenBy();
    return broken.Failed() ? broken : listingFailure_;
}

void TMailSession::End() {
    if (const TFailure* broken = ClientBrokenBy())
        brokenBy_ = *broken;
    DropClient(true);
    connection_.Close();
}

bool OpenMailSession(TWorkerContext& context, int32_t position, TMailSession& session, bool goOn) {
    if (!goOn)
        return false;
    const auto failure = session.Open(context.Accounts[static_cast<size_t>(position)]);
    if (failure) {
        ReportFailure(context, position, TFailedWork::Mail, *failure);
        return false;
    }
    context.Reached.push_back(position);
    return true;
}

void EndMailSession(TWorkerContext& context, int32_t position, TMailSession& session, bool opened) {
    session.End();
    if (!opened)
        return;
    if (session.TimedOut())
        ReportFailure(context, position, TFailedWork::Mail, session.BrokenBy());
    else if (const TFailure cut = session.CutShortBy(); cut.Failed())
        RecordFailure(context, position, TFailedWork::Mail, cut);
}
