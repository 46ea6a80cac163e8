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

ENetError::ENetError(TNetErrorKind kind, const std::string& message)
    : std::runtime_error(std::string(NetErrorKindName(kind)) + ": " + message), kind_(kind) {}
