// The TLS client context shared by the connections of the process: one per
// CA setting, safe to take from several threads, made again when the CA file
// changes on disk.

#include "net/TlsClientContext.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/FeedHttpServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCerts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <thread>
#include <vector>

namespace {

TConnectionSettings Limits(const std::string& caFile) {
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(2);
    s.replyTimeout = std::chrono::seconds(2);
    s.caFile = caFile;
    return s;
}

// Connects with implicit TLS; "ok" or the kind of the failure.
std::string TryConnect(const std::string& caFile) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK secure\n", {certs.serverCert, certs.serverKey, true});
    TLineConnection conn(Limits(caFile));
    try {
        conn.Connect("localhost", server.Port(), true);
        return conn.ReadLine() == "+OK secure" ? "ok" : "bad line";
    } catch (const ENetError& e) {
        return NetErrorKindName(e.Kind());
    }
}

X509* ReadCert(const std::string& pemFile) {
    FILE* f = std::fopen(pemFile.c_str(), "r");
    if (!f)
        return nullptr;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

// The name OpenSSL looks a certificate up by in a hashed folder.
std::string HashedName(const std::string& pemFile) {
    X509* cert = ReadCert(pemFile);
    char name[32];
    std::snprintf(name, sizeof name, "%08lx.0", cert ? X509_subject_name_hash(cert) : 0UL);
    X509_free(cert);
    return name;
}

// Whether `ctx` trusts the test server's certificate.
bool TrustsTestServer(SSL_CTX* ctx) {
    X509* cert = ReadCert(TestCerts().serverCert);
    X509_STORE_CTX* check = X509_STORE_CTX_new();
    const bool trusted =
        cert && check &&
        X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(ctx), cert, nullptr) == 1 &&
        X509_verify_cert(check) == 1;
    X509_STORE_CTX_free(check);
    X509_free(cert);
    return trusted;
}

TEST(TlsClientContext, TheSystemsHashedFolderIsTrustedInsteadOfTheWholeBundle) {
    const std::string ca = TestCerts().caFile;
    const std::string caBytes = ReadFileBytes(ca);
    const std::string otherBytes = ReadFileBytes(TestCerts().otherCert);
    const std::string hash = HashedName(ca).substr(0, 8);
    struct Case {
        const char* name;
        // File names; the last holds the test CA, the others another certificate.
        std::vector<std::string> files;
        bool withCaFile;
        bool hashed, trusted;
    };
    const Case cases[] = {
        {"the CA under its hash", {hash + ".0"}, false, true, true},
        {"the second certificate of its hash", {hash + ".0", hash + ".1"}, false, true, true},
        // Not a hashed folder: OpenSSL's default trust, which lacks the test CA.
        {"the CA under another name", {"ca.pem"}, false, false, false},
        {"names almost hashes",
         {"0a1b2c3g.0", "0a1b2c3d.pem", "0a1b2c3d.", "a1b2c3d.0"},
         false,
         false,
         false},
        {"no folder", {}, false, false, false},
        // The CA file of the settings is trusted besides the folder.
        {"a hashed folder and the CA file", {"00000000.0"}, true, true, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto folder = dir / "certs";
        if (!c.files.empty())
            std::filesystem::create_directory(folder);
        for (std::size_t i = 0; i < c.files.size(); ++i)
            WriteFileBytes(folder / c.files[i], i + 1 == c.files.size() ? caBytes : otherBytes);
        EXPECT_EQ(IsHashedCertFolder(folder.string()), c.hashed) << c.name;
        std::string error;
        SSL_CTX* ctx =
            NewTlsClientContext(c.withCaFile ? ca : std::string(), folder.string(), error);
        ASSERT_NE(ctx, nullptr) << c.name << ": " << error;
        EXPECT_EQ(TrustsTestServer(ctx), c.trusted) << c.name;
        SSL_CTX_free(ctx);
    }
}

TEST(TlsClientContext, OneContextPerCaSettingFromManyThreads) {
    const std::string ca = TestCerts().caFile;
    std::vector<SSL_CTX*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i, ca] {
            std::string error;
            got[i] = AcquireTlsClientContext(i % 2 ? ca : std::string(), error);
        });
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_NE(got[i], nullptr) << i;
        EXPECT_EQ(got[i], got[i % 2]) << i;
    }
    EXPECT_NE(got[0], got[1]);
    for (SSL_CTX* c : got)
        SSL_CTX_free(c);
}

TEST(TlsClientContext, ConnectionsInParallelShareItSafely) {
    // The test certificates are made once, before the threads read them.
    const std::string ca = TestCerts().caFile;
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i, ca] { results[i] = TryConnect(ca); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "ok");
}

TEST(TlsClientContext, ACaFileChangedOnDiskIsReadAgain) {
    TempDir dir;
    const auto caFile = dir / "ca.pem";
    WriteFileBytes(caFile, ReadFileBytes(TestCerts().caFile));
    EXPECT_EQ(TryConnect(caFile.string()), "ok");

    // Another CA replaces the file: the server's certificate is no longer trusted.
    TempDir other;
    MakeTestCertificates(other.path());
    WriteFileBytes(dir / "new.pem", ReadFileBytes(other / "ca.pem"));
    std::filesystem::rename(dir / "new.pem", caFile);
    EXPECT_EQ(TryConnect(caFile.string()), "certificate refused");

    std::filesystem::remove(caFile);
    EXPECT_EQ(TryConnect(caFile.string()), "TLS failed");
}

} // namespace
