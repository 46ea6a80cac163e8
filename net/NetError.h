#pragma once
// The one exception type of the network layer. Every failed step of a
// connection (reaching the server, TLS, a reply that is late, missing or too
// big) ends in an ENetError; the callers turn it into a note and go on.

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

class ENetError : public std::runtime_error {
public:
    ENetError(TNetErrorKind kind, const std::string& message);
    TNetErrorKind Kind() const { return kind_; }

private:
    TNetErrorKind kind_;
};
