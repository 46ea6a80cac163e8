#pragma once
// Why a piece of work failed, in terms the user can act on: the kind, what
// it names (a host, a file, an address) and a number (seconds, an HTTP
// status, a port). The network clients, the checks and the local files all
// describe their failures so; the windows turn it into words from the
// language file and the log keeps the technical detail beside it.

#include <cstdint>
#include <string>

enum class TFailureKind : uint8_t {
    None,
    HostNotFound,            // Subject: the host name that did not resolve
    ConnectionRefused,       // Subject: host, Number: port
    Unreachable,             // Subject: host; no route, network down, ...
    TimedOut,                // Number: the seconds of the limit that ran out
    ClosedByServer,          // the server ended the connection
    CertificateUntrusted,    // Subject: host; the chain does not lead to a trusted CA
    CertificateNameMismatch, // Subject: host; the certificate names another host
    CertificateExpired,      // Subject: host
    TlsFailed,               // the handshake or a TLS read/write failed otherwise
    StartTlsRefused,         // the server refused STLS / STARTTLS
    NoSecureConnection,      // no TLS on offer where the account needs it before a login
    LoginDisabled,           // IMAP LOGINDISABLED: no login over this connection
    LoginRefused,            // the server refused the user name or password
    CredentialsUnsendable,   // a line break in the user name or password
    BadPort,                 // Number: the port outside 1..65535
    ProtocolError,           // a reply that breaks the protocol or passes its bound
    ServerRefused,           // a command refused for another reason
    SenderRefused,           // Subject: the sender address (SMTP MAIL FROM)
    RecipientRefused,        // Subject: the recipient address (SMTP RCPT TO)
    MessageRefused,          // the server refused the message's content
    HttpStatus,              // Number: the final HTTP status
    BadAddress,              // Subject: the address that is not http or https
    TooManyRedirects,
    AddressRefused,  // a redirection or address into the user's own network
    TooLarge,        // the document passed its size bound
    NotAFeed,        // the document is not RSS 2.0 or RSS 1.0
    DiskFull,        // Subject: the folder whose disk has no room
    NotAFolder,      // Subject: a path that should be a folder and is a file
    NotAFile,        // Subject: a path that should be a file and is a folder
    FileError,       // Subject: a file or folder that could not be written or read
    NotAMailAccount, // a reply through an account that is gone or is a feed
    NonAsciiAddress, // Subject: an address beyond ASCII for an SMTP server without SMTPUTF8
    Cancelled,       // the program stopped the work
};

struct TFailure {
    TFailureKind Kind = TFailureKind::None;
    // What the reason names, UTF-8: a host, a path or an address.
    std::string Subject;
    // Seconds, an HTTP status or a port.
    int64_t Number = 0;
    // Technical words for the log (a server's reply, a library's message);
    // never shown as the program's own text.
    std::string Detail;

    bool Failed() const { return Kind != TFailureKind::None; }
    bool operator==(const TFailure&) const = default;
};

// Any thread. A stable name of the kind for logs and tests ("LoginRefused").
const char* FailureKindName(TFailureKind kind);
