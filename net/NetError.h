#pragma once
// The one exception type of the network layer. Every failed step of a
// connection (reaching the server, TLS, a reply that is late, missing or too
// big) ends in an ENetError; the callers turn it into a note and go on.
// Beside its kind, which steers the clients (a refusal ends one command, the
// rest ends the session), it carries the reason the user is told.

#include "core/Failure.h"

#include <stdexcept>
#include <string>

enum class TNetErrorKind {
    ConnectFailed,      // no address answered, or the name did not resolve
    TimedOut,           // the connect or a reply ran over its time limit
    TlsFailed,          // the TLS handshake or a TLS read/write failed
    CertificateRefused, // the server's certificate chain or name did not verify
    ClosedByPeer,       // the server ended the connection
    Cancelled,          // another thread cancelled the connection
    TooLong,            // a line or a multi-line reply passed its bound
    BadReply,           // a reply that does not follow the protocol
    Refused,            // the server answered with an error status
    InvalidArgument,    // the caller's input can't be sent safely (CR/LF inside)
};

const char* NetErrorKindName(TNetErrorKind kind);

// The reason a failure of this kind gives when the place that raised it
// knows nothing better.
TFailureKind DefaultFailureKind(TNetErrorKind kind);

class ENetError : public std::runtime_error {
public:
    // The reason is the kind's default; its detail is the message.
    ENetError(TNetErrorKind kind, const std::string& message);
    // reason.Detail is filled with the message when empty.
    ENetError(TNetErrorKind kind, TFailure reason, const std::string& message);
    TNetErrorKind Kind() const { return kind_; }
    const TFailure& Reason() const { return reason_; }

private:
    TNetErrorKind kind_;
    TFailure reason_;
};
