// The POP3 client against a real Dovecot on 127.0.0.1: the switch to TLS,
// implicit TLS, the clear exchange, listing, headers, sizes, whole messages
// and deletion on a filled maildir.

#include "net/LineConnection.h"
#include "net/NetError.h"
#include "net/Pop3Client.h"
#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Message number i carries i in both its From and Subject, so every message differs and a result
// can be checked against the number it names. Its body has lines that begin with one dot, with two
// dots, and a lone dot line. POP3 dot-stuffs these on the wire and the client has to undo it, so a
// byte-exact comparison with Message(n) checks that round trip.
std::string Message(int i) {
    return "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
           "@example.org>\r\n"
           "Subject: message " +
           std::to_string(i) +
           "\r\n"
           "\r\n"
           "body line\r\n"
           ".a line that begins with a dot\r\n"
           "..two dots\r\n"
           ".\r\n"
           "last\r\n";
}

// The header is everything up to and including the first blank line. find returns the start of
// "\r\n\r\n", and +4 keeps those four bytes, so HeaderOf(Message(1)) ends in "Subject: message
// 1\r\n\r\n".
std::string HeaderOf(const std::string& message) {
    return message.substr(0, message.find("\r\n\r\n") + 4);
}

// One server serves every test of the suite. It is started once and held in static members, and
// each test uses a user of its own so that mailboxes never meet.
class Pop3Dovecot : public ::testing::Test {
protected:
    // Every user gets the password "pw-" + name, which the tests rebuild as "pw-" + user.
    // StartOrExplain yields a null server when it cannot start and fills why_ and mustFail_, and
    // SetUp reads both.
    static void SetUpTestSuite() {
        TDovecotServer::TUsers users;
        for (const char* name : {"modes_stls_upgrade", "modes_implicit_tls", "modes_clear", "many",
                                 "empty", "failing"})
            users.emplace_back(name, std::string("pw-") + name);
        server_ = TDovecotServer::StartOrExplain(users, why_, mustFail_);
    }
    // Releases the shared server once every test of the suite has run.
    static void TearDownTestSuite() { server_.reset(); }
    // Without a server, each test either fails with why_ (when mustFail_ is set) or is skipped
    // with the same text. FAIL returns from SetUp, so the skip is not reached after it.
    void SetUp() override {
        if (!server_) {
            if (mustFail_)
                FAIL() << why_;
            GTEST_SKIP() << why_;
        }
    }
    // Ten-second limits and the server's CA file, so a TLS handshake to it can verify its
    // certificate. Only called after SetUp has confirmed that server_ exists.
    static TConnectionSettings Settings() {
        TConnectionSettings s;
        s.connectTimeout = std::chrono::seconds(10);
        s.replyTimeout = std::chrono::seconds(10);
        s.caFile = server_->CaFile();
        return s;
    }
    // Each test has a user of its own (made at start), so tests never share a mailbox.
    static std::string UserFor(const std::string& name) { return name; }

    // Null when the server could not be started.
    static std::unique_ptr<TDovecotServer> server_;
    // The explanation shown when a test fails or is skipped for want of a server.
    static std::string why_;
    // Chooses between failing and skipping when there is no server.
    static bool mustFail_;
};

std::unique_ptr<TDovecotServer> Pop3Dovecot::server_;
std::string Pop3Dovecot::why_;
bool Pop3Dovecot::mustFail_ = false;

// One way of reaching the server. implicitTls picks the POP3S port and TLS from the connect.
// upgrade becomes options.upgradeToTls. expectTls and expectStls are what the connection and the
// client must report after Open.
struct TMode {
    const char* name;
    bool implicitTls;
    bool upgrade;
    const char* host;
    bool expectTls;
    bool expectStls;
};

inline void PrintTo(const TMode& m, std::ostream* os) {
    *os << m.name;
}

// stls_upgrade starts in clear on the POP3 port and ends in TLS by STLS. implicit_tls asks for the
// upgrade too, but it is already in TLS, so STLS is not used. clear asks for no upgrade and stays
// without TLS.
const TMode kModes[] = {
    {"stls_upgrade", false, true, "127.0.0.1", true, true},
    {"implicit_tls", true, true, "localhost", true, false},
    {"clear", false, false, "127.0.0.1", false, false},
};

// Adds the mode parameter to the shared fixture, so one body runs once per entry of kModes.
class Pop3DovecotModes : public Pop3Dovecot, public ::testing::WithParamInterface<TMode> {};

// Fills a mailbox with three messages and reads and deletes in one session. A second session then
// checks that the deletion held and that the messages were renumbered.
TEST_P(Pop3DovecotModes, ListFetchAndDelete) {
    const TMode& m = GetParam();
    // Matches the users made in SetUpTestSuite, e.g. "modes_clear" for the clear mode.
    const std::string user = UserFor(std::string("modes_") + m.name);
    for (int i = 1; i <= 3; ++i)
        server_->AddMessage(user, "INBOX", Message(i));
    // Implicit TLS must go to the POP3S port; the other modes use the plain POP3 port.
    const std::uint16_t port = m.implicitTls ? server_->Pop3sPort() : server_->Pop3Port();
    TPop3Options options;
    options.upgradeToTls = m.upgrade;

    // Kept past the first session so the second can check that the surviving messages keep their
    // UIDs.
    std::vector<TPop3Uid> first;
    {
        // The block ends the first session before the count is checked, so QUIT has already let
        // the server apply the deletion.
        TLineConnection conn(Settings());
        conn.Connect(m.host, port, m.implicitTls);
        TPop3Client client(conn, {}, options);
        client.Open(user, "pw-" + user);
        EXPECT_EQ(conn.TlsActive(), m.expectTls);
        EXPECT_EQ(client.UpgradedWithStls(), m.expectStls);
        EXPECT_TRUE(client.HasCapability("PIPELINING"));

        // Three messages numbered 1 to 3, in the order they were added.
        first = client.UniqueIds();
        ASSERT_EQ(first.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(first[i].number, i + 1);
        EXPECT_NE(first[0].uid, first[1].uid);

        int reported = 0;
        // With withSizes true, each result carries both a header and a size. reported counts the
        // callbacks, one per number asked for.
        client.HeadersAndSizes({1, 2, 3}, true, [&](const TPop3HeaderResult& r) {
            ++reported;
            EXPECT_TRUE(r.headerOk);
            // Each result is checked against the message its own number names, not against the
            // order of the callbacks.
            EXPECT_EQ(r.header, HeaderOf(Message(r.number)));
            EXPECT_TRUE(r.sizeOk);
            EXPECT_EQ(r.size, static_cast<std::int64_t>(Message(r.number).size()));
        });
        EXPECT_EQ(reported, 3);
        // After the batch, the single-message calls are checked on the same open session.
        EXPECT_EQ(client.Header(3), HeaderOf(Message(3)));
        EXPECT_EQ(client.Size(1), static_cast<std::int64_t>(Message(1).size()));
        EXPECT_EQ(client.Retrieve(2), Message(2));
        // Delete only marks the message; the server removes it when Quit succeeds.
        client.Delete(2);
        EXPECT_TRUE(client.Quit());
    }
    // Two messages are left once the first session has ended.
    EXPECT_EQ(server_->MessageCount(user, "INBOX"), 2u);

    TLineConnection conn(Settings());
    conn.Connect(m.host, port, m.implicitTls);
    TPop3Client client(conn, {}, options);
    client.Open(user, "pw-" + user);
    // Old message 3 is now number 2 and keeps its UID. So second[1] has first[2]'s UID, and
    // Retrieve(2) returns Message(3).
    const auto second = client.UniqueIds();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].uid, first[0].uid);
    EXPECT_EQ(second[1].uid, first[2].uid);
    EXPECT_EQ(second[1].number, 2);
    EXPECT_EQ(client.Retrieve(2), Message(3));
    client.Quit();
}

// Names each instance after its mode, e.g. ListFetchAndDelete/clear.
INSTANTIATE_TEST_SUITE_P(Modes, Pop3DovecotModes, ::testing::ValuesIn(kModes),
                         [](const auto& p) { return std::string(p.param.name); });

// Asks for headers and sizes of 230 messages plus one number the server lacks. The missing one
// must be reported as failed while every real one still arrives, and the session must stay usable.
TEST_F(Pop3Dovecot, ManyHeadersInPipelinedBatches) {
    const std::string user = UserFor("many");
    const int count = 230;
    for (int i = 1; i <= count; ++i)
        server_->AddMessage(user, "INBOX", Message(i));
    TLineConnection conn(Settings());
    conn.Connect("127.0.0.1", server_->Pop3Port(), false);
    TPop3Client client(conn);
    client.Open(user, "pw-" + user);
    const auto uids = client.UniqueIds();
    ASSERT_EQ(uids.size(), static_cast<std::size_t>(count));
    std::vector<std::int32_t> numbers;
    for (const auto& u : uids)
        numbers.push_back(u.number);
    numbers.push_back(count + 5); // not on the server: refused, the rest goes on
    int good = 0;
    int refused = 0;
    // Only the number count + 5 (235) lies beyond the mailbox, so any number above count is the
    // refused one.
    client.HeadersAndSizes(numbers, true, [&](const TPop3HeaderResult& r) {
        if (r.number > count) {
            ++refused;
            EXPECT_FALSE(r.headerOk);
            EXPECT_FALSE(r.sizeOk);
            return;
        }
        // Dovecot numbers the files in name order, which is the order they were added in.
        good += r.headerOk && r.header == HeaderOf(Message(r.number)) && r.sizeOk;
    });
    // good counts only results whose header matched and whose size was reported, so every one of
    // the 230 must pass on both.
    EXPECT_EQ(good, count);
    EXPECT_EQ(refused, 1);
    // A refused number inside the batch must not leave the session broken.
    EXPECT_TRUE(client.Usable());
    EXPECT_TRUE(client.Quit());
}

// UIDL on an empty maildir must give an empty list, not an error.
TEST_F(Pop3Dovecot, EmptyMailbox) {
    const std::string user = UserFor("empty");
    TLineConnection conn(Settings());
    conn.Connect("127.0.0.1", server_->Pop3Port(), false);
    TPop3Client client(conn);
    client.Open(user, "pw-" + user);
    EXPECT_TRUE(client.UniqueIds().empty());
    EXPECT_TRUE(client.Quit());
}

// password is what Open sends for the user "failing". withCa keeps or clears the CA file. kind is
// the error kind Open must throw.
struct TLoginCase {
    const char* name;
    const char* password;
    bool withCa;
    TNetErrorKind kind;
};

inline void PrintTo(const TLoginCase& c, std::ostream* os) {
    *os << c.name;
}

// A wrong password must be refused. With the CA file cleared and the right password, the case
// expects the certificate check of the TLS switch to refuse instead.
const TLoginCase kLoginFailures[] = {
    {"wrong_password", "not-it", true, TNetErrorKind::Refused},
    {"stls_to_an_unknown_ca", "pw-failing", false, TNetErrorKind::CertificateRefused},
};

class Pop3DovecotLogin : public Pop3Dovecot, public ::testing::WithParamInterface<TLoginCase> {};

// Open must throw an ENetError of the case's kind; reaching FAIL means the login went through.
TEST_P(Pop3DovecotLogin, Fails) {
    const TLoginCase& c = GetParam();
    TConnectionSettings s = Settings();
    // With no CA file, the server's certificate cannot be verified.
    if (!c.withCa)
        s.caFile.clear();
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server_->Pop3Port(), false);
    TPop3Client client(conn);
    try {
        client.Open("failing", c.password);
        FAIL() << "logged in";
    } catch (const ENetError& e) {
        // Prints the error text when the kind does not match.
        EXPECT_EQ(e.Kind(), c.kind) << e.what();
    }
}

// Names each instance after its case, e.g. Fails/wrong_password.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3DovecotLogin, ::testing::ValuesIn(kLoginFailures),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
