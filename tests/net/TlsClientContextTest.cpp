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

#include <filesystem>
#include <openssl/ssl.h>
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
