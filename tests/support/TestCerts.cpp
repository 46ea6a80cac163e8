/*
 * Runs make_certs.sh once into a temporary directory that a function-local static keeps, and
 * returns the same paths on later calls.
 */
#include "support/TestCerts.h"

#include "support/TestHelpers.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

const TTestCerts& TestCerts() {
    static std::unique_ptr<TempDir> dir;
    static TTestCerts certs;
    if (dir)
        return certs;
    dir = std::make_unique<TempDir>();
    // Single quotes keep paths with spaces as one shell word each.
    const std::string cmd = "'" + SourcePath("tests/servers/make_certs.sh").string() + "' '" +
                            dir->path().string() + "'";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("make_certs.sh failed");
    const auto p = [&](const char* name) { return (dir->path() / name).string(); };
    certs = {p("ca.pem"), p("server.pem"), p("server.key"), p("other.pem"), p("other.key")};
    return certs;
}
