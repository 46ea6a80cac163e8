// The socket connection against the scripted server on 127.0.0.1: time
// limits, cancelling, TLS verification, bounds and buffered reading.

#include "net/LineConnection.h"
#include "net/MultiLineReply.h"
#include "net/NetError.h"
#include "support/ScriptedServer.h"
#include "support/TestCerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TConnectionSettings ShortLimits(bool withCa = true) {
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(2);
    s.replyTimeout = std::chrono::seconds(1);
    if (withCa)
        s.caFile = TestCerts().caFile;
    return s;
}

TNetErrorKind KindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENetError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no ENetError";
    return TNetErrorKind::BadReply;
}

// A port on 127.0.0.1 that nothing listens on (bound, never listening).
class TDeadPort {
public:
    TDeadPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TDeadPort() { close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A listening port whose accept queue is full: a further connect gets no
// answer at all, as from a host that drops packets.
class TFullBacklog {
public:
    TFullBacklog() {
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listenFd_, 0);
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        fillerFd_ = socket(AF_INET, SOCK_STREAM, 0);
        connect(fillerFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~TFullBacklog() {
        close(fillerFd_);
        close(listenFd_);
    }
    std::uint16_t Port() const { return port_; }

private:
    int listenFd_ = -1;
    int fillerFd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(LineConnection, ConnectRunsOutOfTime) {
    TFullBacklog full;
    TConnectionSettings s = ShortLimits();
    s.connectTimeout = std::chrono::seconds(1);
    TLineConnection conn(s);
    EXPECT_EQ(KindOf([&] { conn.Connect("127.0.0.1", full.Port(), false); }),
              TNetErrorKind::TimedOut);
    EXPECT_FALSE(conn.Connected());
}

TEST(LineConnection, CancelFromAnotherThreadEndsAConnect) {
    TFullBacklog full;
    TConnectionSettings s = ShortLimits();
    s.connectTimeout = std::chrono::seconds(20);
    TLineConnection conn(s);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        conn.Cancel();
    });
    EXPECT_EQ(KindOf([&] { conn.Connect("127.0.0.1", full.Port(), false); }),
              TNetErrorKind::Cancelled);
    canceller.join();
}

TEST(LineConnection, ReadsLinesAndWritesABatchInOneGo) {
    TScriptedServer server(R"(
S: +OK hello
S: second
C: ONE
C: TWO
C: THREE
S: done
)");
    TLineConnection conn(ShortLimits());
    conn.Connect("127.0.0.1", server.Port(), false);
    EXPECT_EQ(conn.ReadLine(), "+OK hello");
    EXPECT_EQ(conn.ReadLine(), "second");
    conn.WriteLines({"ONE", "TWO", "THREE"});
    EXPECT_EQ(conn.ReadLine(), "done");
    EXPECT_FALSE(conn.TlsActive());
    conn.Close();
    EXPECT_TRUE(server.Mismatches().empty());
}

TEST(LineConnection, BigReplyAcrossManyReads) {
    std::string script = "S: +OK\n";
    const int lines = 40000; // about 2.4 MB
    for (int i = 0; i < lines; ++i)
        script += "S: " + std::string(i % 2 ? ".." : "") + "line " + std::to_string(i) +
                  " 0123456789012345678901234567890123456789\n";
    script += "S: .\n";
    TScriptedServer server(script);
    TLineConnection conn(ShortLimits());
    conn.Connect("127.0.0.1", server.Port(), false);
    EXPECT_EQ(conn.ReadLine(), "+OK");
    int n = 0;
    bool ordered = true;
    ReadMultiLine(conn, {}, [&](std::string_view line) {
        ordered =
            ordered && line.starts_with((n % 2 ? ".line " : "line ") + std::to_string(n) + " ");
        ++n;
    });
    EXPECT_EQ(n, lines);
    EXPECT_TRUE(ordered);
}

struct TFaultCase {
    const char* name;
    std::string script;
    TNetErrorKind kind;
};

inline void PrintTo(const TFaultCase& c, std::ostream* os) {
    *os << c.name;
}

const TFaultCase kReadFaults[] = {
    {"greeting_never_comes", "stall\n", TNetErrorKind::TimedOut},
    {"stall_after_a_line", "S: +OK\nstall\n", TNetErrorKind::TimedOut},
    {"closed_at_once", "close\n", TNetErrorKind::ClosedByPeer},
    {"closed_after_a_line", "S: +OK\nclose\n", TNetErrorKind::ClosedByPeer},
    {"line_over_the_bound", "S: +OK\nS: " + std::string(5000, 'x') + "\n", TNetErrorKind::TooLong},
};

class LineConnectionFault : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(LineConnectionFault, FailsTheStepInsteadOfHanging) {
    TScriptedServer server(GetParam().script);
    TConnectionSettings s = ShortLimits();
    s.maxLineLength = 1000;
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server.Port(), false);
    const TNetErrorKind kind = KindOf([&] {
        for (int i = 0; i < 10; ++i)
            conn.ReadLine();
    });
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_FALSE(conn.Connected());
    // A failed connection stays failed.
    EXPECT_THROW(conn.ReadLine(), ENetError);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineConnectionFault, ::testing::ValuesIn(kReadFaults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineConnection, NothingListening) {
    TDeadPort dead;
    TLineConnection conn(ShortLimits());
    EXPECT_EQ(KindOf([&] { conn.Connect("127.0.0.1", dead.Port(), false); }),
              TNetErrorKind::ConnectFailed);
    EXPECT_FALSE(conn.Connected());
}

TEST(LineConnection, EmptyHostName) {
    TLineConnection conn(ShortLimits());
    EXPECT_EQ(KindOf([&] { conn.Connect("", 110, false); }), TNetErrorKind::ConnectFailed);
}

TEST(LineConnection, CancelFromAnotherThreadEndsABlockedRead) {
    TScriptedServer server("S: +OK\nstall\n");
    TConnectionSettings s = ShortLimits();
    s.replyTimeout = std::chrono::seconds(20);
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server.Port(), false);
    EXPECT_EQ(conn.ReadLine(), "+OK");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        conn.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KindOf([&] { conn.ReadLine(); }), TNetErrorKind::Cancelled);
    canceller.join();
    // Long before the 20 s limit; generous so a loaded machine can't fail it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(KindOf([&] { conn.WriteLine("QUIT"); }), TNetErrorKind::Cancelled);
}

TEST(LineConnection, CancelledBeforeConnecting) {
    TScriptedServer server("S: +OK\n");
    TLineConnection conn(ShortLimits());
    conn.Cancel();
    EXPECT_EQ(KindOf([&] { conn.Connect("127.0.0.1", server.Port(), false); }),
              TNetErrorKind::Cancelled);
}

TEST(LineConnection, LineBreakInsideACommandIsNotSent) {
    TScriptedServer server("C: SAFE\n");
    TLineConnection conn(ShortLimits());
    conn.Connect("127.0.0.1", server.Port(), false);
    EXPECT_EQ(KindOf([&] {
                  conn.WriteLines({"PASS a", "b\r\nDELE 1"});
              }),
              TNetErrorKind::InvalidArgument);
    EXPECT_TRUE(conn.Connected());
    conn.WriteLine("SAFE");
    conn.Close();
    EXPECT_EQ(server.Received(), std::vector<std::string>{"SAFE"});
}

struct TTlsCase {
    const char* name;
    const char* host;
    bool otherCert; // the server shows the certificate for another host
    bool withCa;    // the client trusts the test CA
    bool ok;
    TNetErrorKind kind;
};

inline void PrintTo(const TTlsCase& c, std::ostream* os) {
    *os << c.name;
}

const TTlsCase kTlsCases[] = {
    {"by_name", "localhost", false, true, true, TNetErrorKind::BadReply},
    {"by_ip_literal", "127.0.0.1", false, true, true, TNetErrorKind::BadReply},
    {"certificate_for_another_host", "localhost", true, true, false,
     TNetErrorKind::CertificateRefused},
    {"certificate_for_another_host_by_ip", "127.0.0.1", true, true, false,
     TNetErrorKind::CertificateRefused},
    {"unknown_ca", "localhost", false, false, false, TNetErrorKind::CertificateRefused},
};

class LineConnectionTls : public ::testing::TestWithParam<TTlsCase> {};

TEST_P(LineConnectionTls, ImplicitTlsVerifiesChainAndName) {
    const TTlsCase& c = GetParam();
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK secure\n",
                           {c.otherCert ? certs.otherCert : certs.serverCert,
                            c.otherCert ? certs.otherKey : certs.serverKey, true});
    TLineConnection conn(ShortLimits(c.withCa));
    if (c.ok) {
        conn.Connect(c.host, server.Port(), true);
        EXPECT_TRUE(conn.TlsActive());
        EXPECT_EQ(conn.ReadLine(), "+OK secure");
    } else {
        EXPECT_EQ(KindOf([&] { conn.Connect(c.host, server.Port(), true); }), c.kind);
        EXPECT_FALSE(conn.Connected());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineConnectionTls, ::testing::ValuesIn(kTlsCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Writing over TLS to a peer that has gone must fail the step, not end the
// program with SIGPIPE: the test runs with the signal's default action, as a
// program that never set it to be ignored would.
TEST(LineConnection, TlsWriteToAGonePeerFailsWithoutSigPipe) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK secure\n", {certs.serverCert, certs.serverKey, true});
    TLineConnection conn(ShortLimits());
    conn.Connect("localhost", server.Port(), true);
    EXPECT_EQ(conn.ReadLine(), "+OK secure");
    server.Join();

    struct DefaultSigPipe {
        void (*old)(int) = std::signal(SIGPIPE, SIG_DFL);
        ~DefaultSigPipe() { std::signal(SIGPIPE, old); }
    } sigPipe;
    const std::string line(4096, 'x');
    // The first writes may still be taken in before the peer's reset
    // arrives; the bound keeps a peer that somehow lingers from looping.
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) {
        try {
            conn.WriteLine(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } catch (const ENetError&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed) << "every write to the gone peer was taken";
}

TEST(LineConnection, UpgradeInTheMiddleOfTheSession) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server(R"(
S: +OK
C: STLS
S: +OK go ahead
tls
C: CAPA
S: +OK secured
)",
                           {certs.serverCert, certs.serverKey, false});
    TLineConnection conn(ShortLimits());
    conn.Connect("localhost", server.Port(), false);
    EXPECT_EQ(conn.ReadLine(), "+OK");
    conn.WriteLine("STLS");
    EXPECT_EQ(conn.ReadLine(), "+OK go ahead");
    conn.StartTls();
    EXPECT_TRUE(conn.TlsActive());
    conn.WriteLine("CAPA");
    EXPECT_EQ(conn.ReadLine(), "+OK secured");
}

TEST(LineConnection, UpgradeRefusesTheWrongCertificate) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK\nC: STLS\nS: +OK\ntls\n",
                           {certs.otherCert, certs.otherKey, false});
    TLineConnection conn(ShortLimits());
    conn.Connect("localhost", server.Port(), false);
    conn.ReadLine();
    conn.WriteLine("STLS");
    conn.ReadLine();
    EXPECT_EQ(KindOf([&] { conn.StartTls(); }), TNetErrorKind::CertificateRefused);
}

TEST(LineConnection, UpgradeRefusesClearTextAfterTheGoAhead) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK\nC: STLS\nS: +OK\nS: +OK forged\ntls\n",
                           {certs.serverCert, certs.serverKey, false});
    TLineConnection conn(ShortLimits());
    conn.Connect("localhost", server.Port(), false);
    conn.ReadLine();
    conn.WriteLine("STLS");
    EXPECT_EQ(conn.ReadLine(), "+OK");
    // The forged line came with the go-ahead; either it waits in the buffer
    // or it breaks the handshake: TLS never starts on top of it.
    EXPECT_EQ(KindOf([&] { conn.StartTls(); }), TNetErrorKind::TlsFailed);
}

TEST(LineConnection, MissingCaFileIsATlsFailure) {
    const TTestCerts& certs = TestCerts();
    TScriptedServer server("S: +OK\n", {certs.serverCert, certs.serverKey, true});
    TConnectionSettings s = ShortLimits();
    s.caFile = "/nonexistent/ca.pem";
    TLineConnection conn(s);
    EXPECT_EQ(KindOf([&] { conn.Connect("localhost", server.Port(), true); }),
              TNetErrorKind::TlsFailed);
}

} // namespace
