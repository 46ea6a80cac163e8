#pragma once
// The TLS client settings every connection of the process shares: one
// OpenSSL context per trusted-CA setting, made at its first use. Loading the
// system's CA bundle costs about 20 ms, more than a whole quick check of a
// mailbox on a near server, so it is done once rather than per handshake.

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

// Any thread. A new reference (release it with SSL_CTX_free) to the context
// that verifies peers against the system store plus caFile (none when
// empty), TLS 1.2 or later. A CA file that changed on disk since its context
// was made gets a new context. nullptr, with the reason in error, when the
// context can't be made or the CA file can't be loaded.
SSL_CTX* AcquireTlsClientContext(const std::string& caFile, std::string& error);
