#pragma once
// A test CA with a server certificate for localhost and 127.0.0.1 and one for
// another host name, made once per test program by
// tests/servers/make_certs.sh and removed when the program ends.

#include <string>

struct TTestCerts {
    std::string caFile;
    std::string serverCert;
    std::string serverKey;
    std::string otherCert; // for "other.example"
    std::string otherKey;
};

// Throws std::runtime_error when openssl can't make them.
const TTestCerts& TestCerts();
