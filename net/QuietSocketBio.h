#pragma once
// A socket BIO for OpenSSL that sends with MSG_NOSIGNAL: a peer that has gone
// makes a write fail with EPIPE instead of raising SIGPIPE, which would end
// the program. It spares every TLS call the signal-mask dance a plain socket
// BIO would need, and changes nothing process-wide.

typedef struct bio_st BIO;

// Any thread. A new BIO on `fd` that does not close it; nullptr when OpenSSL
// is out of memory.
BIO* NewQuietSocketBio(int fd);
