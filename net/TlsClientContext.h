#pragma once
// The TLS client settings every connection of the process shares: one
// OpenSSL context per trusted-CA setting, made at its first use. Loading the
// system's CA bundle costs about 20 ms, more than a whole quick check of a
// mailbox on a near server, so it is done once rather than per handshake,
// and where the system keeps a hashed folder of them only the certificates a
// chain needs are read.

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

// Any thread. A new reference (release it with SSL_CTX_free) to the context
// that verifies peers against the system store plus caFile (none when
// empty), TLS 1.2 or later. A CA file that changed on disk since its context
// was made gets a new context. nullptr, with the reason in error, when the
// context can't be made or the CA file can't be loaded.
SSL_CTX* AcquireTlsClientContext(const std::string& caFile, std::string& error);

// Any thread. A new context as AcquireTlsClientContext makes them, trusting
// `systemFolder` as the system's certificates when it holds OpenSSL's hashed
// names (OpenSSL's default bundle and folder otherwise; AcquireTlsClientContext
// names OpenSSL's default folder unless SSL_CERT_FILE or SSL_CERT_DIR is
// set). The caller frees it.
SSL_CTX* NewTlsClientContext(const std::string& caFile, const std::string& systemFolder,
                             std::string& error);

// Any thread. Whether `folder` holds a file under a subject hash name
// ("0a1b2c3d.0"), as OpenSSL looks certificates up in a folder.
bool IsHashedCertFolder(const std::string& folder);
