#include "net/NetError.h"

const char* NetErrorKindName(TNetErrorKind kind) {
    switch (kind) {
    case TNetErrorKind::ConnectFailed:
        return "connect failed";
    case TNetErrorKind::TimedOut:
        return "timed out";
    case TNetErrorKind::TlsFailed:
        return "TLS failed";
    case TNetErrorKind::CertificateRefused:
        return "certificate refused";
    case TNetErrorKind::ClosedByPeer:
        return "closed by peer";
    case TNetErrorKind::Cancelled:
        return "cancelled";
    case TNetErrorKind::TooLong:
        return "too long";
    case TNetErrorKind::BadReply:
        return "bad reply";
    case TNetErrorKind::Refused:
        return "refused";
    case TNetErrorKind::InvalidArgument:
        return "invalid argument";
    }
    return "unknown";
}

TFailureKind DefaultFailureKind(TNetErrorKind kind) {
    switch (kind) {
    case TNetErrorKind::ConnectFailed:
        return TFailureKind::Unreachable;
    case TNetErrorKind::TimedOut:
        return TFailureKind::TimedOut;
    case TNetErrorKind::TlsFailed:
        return TFailureKind::TlsFailed;
    case TNetErrorKind::CertificateRefused:
        return TFailureKind::CertificateUntrusted;
    case TNetErrorKind::ClosedByPeer:
        return TFailureKind::ClosedByServer;
    case TNetErrorKind::Cancelled:
        return TFailureKind::Cancelled;
    case TNetErrorKind::TooLong:
    case TNetErrorKind::BadReply:
        return TFailureKind::ProtocolError;
    case TNetErrorKind::Refused:
        return TFailureKind::ServerRefused;
    case TNetErrorKind::InvalidArgument:
        return TFailureKind::CredentialsUnsendable;
    }
    return TFailureKind::ProtocolError;
}

ENetError::ENetError(TNetErrorKind kind, const std::string& message)
    : ENetError(kind, TFailure{DefaultFailureKind(kind), {}, 0, {}}, message) {}

ENetError::ENetError(TNetErrorKind kind, TFailure reason, const std::string& message)
    : std::runtime_error(std::string(NetErrorKindName(kind)) + ": " + message), kind_(kind),
      reason_(std::move(reason)) {
    if (reason_.Detail.empty())
        reason_.Detail = message;
}
