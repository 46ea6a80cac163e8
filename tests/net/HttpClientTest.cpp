#include "net/HttpClient.h"

#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

std::filesystem::path FeedsDir() {
    return SourcePath("tests/fixtures/feeds");
}

// Short reply limit so silent replies fail fast. Tests that need a longer wait raise replyTimeout
// themselves.
THttpOptions Quick() {
    THttpOptions o;
    o.connectTimeout = std::chrono::seconds(5);
    o.replyTimeout = std::chrono::seconds(1);
    o.totalTimeout = std::chrono::seconds(20);
    return o;
}

// Members are built in declaration order, so both proxy variables are set before the server
// starts.
class HttpClientTest : public ::testing::Test {
protected:
    // No proxy of the environment may stand between the tests and loopback.
    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    FeedHttpServer server_{FeedsDir()};
};

TEST_F(HttpClientTest, OutcomesOfRequests) {
    struct Case {
        const char* name;
        std::string path;
        long maxRedirects;
        std::size_t maxBody;
        THttpErrorKind error;
        long status;
        std::string finalPath;
    };
    const std::string rss2 = ReadFileBytes(FeedsDir() / "rss2.xml");
    // A cap equal to the fixture's exact size passes while 100 fails, so the cap includes its
    // limit. /endless ends as TooLarge because the server keeps sending.
    const Case cases[] = {
        {"plain fetch", "/feeds/rss2.xml", 15, 1 << 20, THttpErrorKind::None, 200,
         "/feeds/rss2.xml"},
        {"15 redirections are followed", "/redirect/14/rss2.xml", 15, 1 << 20, THttpErrorKind::None,
         200, "/feeds/rss2.xml"},
        {"the 16th is not", "/redirect/15/rss2.xml", 15, 1 << 20, THttpErrorKind::TooManyRedirects,
         302, ""},
        {"a redirect loop ends", "/loop", 15, 1 << 20, THttpErrorKind::TooManyRedirects, 302, ""},
        {"error status", "/status/500", 15, 1 << 20, THttpErrorKind::Status, 500, ""},
        {"not found", "/feeds/none.xml", 15, 1 << 20, THttpErrorKind::Status, 404, ""},
        {"no redirect to file:", "/to-file", 15, 1 << 20, THttpErrorKind::BadAddress, 302, ""},
        {"body over the cap", "/feeds/rss2.xml", 15, 100, THttpErrorKind::TooLarge, 200, ""},
        {"body exactly at the cap", "/feeds/rss2.xml", 15, rss2.size(), THttpErrorKind::None, 200,
         "/feeds/rss2.xml"},
        {"endless body", "/endless", 15, 256 * 1024, THttpErrorKind::TooLarge, 200, ""},
    };
    // A fresh client per case, so one case's options cannot carry into the next.
    for (const auto& c : cases) {
        THttpOptions o = Quick();
        o.maxRedirects = c.maxRedirects;
        o.maxBodyBytes = c.maxBody;
        THttpClient client(o);
        const THttpResult r = client.Get(server_.Url(c.path));
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.errorMessage;
        EXPECT_EQ(r.status, c.status) << c.name;
        // On any failure the body must be empty even if bytes arrived, as with TooLarge, and
        // errorMessage must not be empty.
        if (c.error == THttpErrorKind::None) {
            EXPECT_EQ(r.body, rss2) << c.name;
            EXPECT_EQ(r.finalUrl, server_.Url(c.finalPath)) << c.name;
            EXPECT_EQ(r.contentType, "application/xml") << c.name;
        } else {
            EXPECT_TRUE(r.body.empty()) << c.name;
            EXPECT_FALSE(r.errorMessage.empty()) << c.name;
        }
    }
}

TEST_F(HttpClientTest, SendsTheUserAgent) {
    THttpClient client(Quick());
    const THttpResult r = client.Get(server_.Url("/agent"));
    ASSERT_TRUE(r.Ok()) << r.errorMessage;
    // /agent answers with the User-Agent header it received.
    EXPECT_EQ(r.body, "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
}

TEST_F(HttpClientTest, ASilentReplyTimesOut) {
    THttpClient client(Quick());
    // /slow/10 holds the reply for ten seconds, longer than Quick's one-second replyTimeout.
    const THttpResult r = client.Get(server_.Url("/slow/10"));
    EXPECT_EQ(r.error, THttpErrorKind::Timeout) << r.errorMessage;
}

TEST_F(HttpClientTest, CancelFromAnotherThread) {
    THttpOptions o = Quick();
    o.replyTimeout = std::chrono::seconds(20);
    THttpClient client(o);
    // Cancel comes from another thread 300 ms in, while Get waits under a 20 s reply limit, so
    // only Cancel can end it early.
    std::thread canceller([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.Cancel();
    });
    const THttpResult r = client.Get(server_.Url("/slow/10"));
    canceller.join();
    EXPECT_EQ(r.error, THttpErrorKind::Cancelled) << r.errorMessage;

    // ResetCancel clears the cancellation so the same client can fetch again.
    client.ResetCancel();
    EXPECT_TRUE(client.Get(server_.Url("/feeds/rss2.xml")).Ok());
}

// The work given to Get runs once: while the server holds a request it has
// received, or after a transfer that sent none; what it throws comes out of
// Get after the transfer, and the client goes on.
TEST_F(HttpClientTest, WorkWhileTheReplyIsAwaited) {
    // forbidden refuses every address, so no request goes out. throws makes the work raise.
    // whileServerHoldsIt marks cases whose work must start before the slow reply's hold ends.
    struct Case {
        const char* name;
        std::string path;
        bool forbidden;
        bool throws;
        bool whileServerHoldsIt;
        THttpErrorKind error;
    };
    const Case cases[] = {
        {"a reply held 2 s", "/slow/2", false, false, true, THttpErrorKind::None},
        {"redirections", "/redirect/3/rss2.xml", false, false, false, THttpErrorKind::None},
        {"no request sent", "/feeds/rss2.xml", true, false, false, THttpErrorKind::RefusedAddress},
        {"the work throws", "/slow/1", false, true, true, THttpErrorKind::None},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Told apart in the server's list of requests by a query of its own.
        const std::string path = c.path + "?case=" + std::to_string(++n);
        THttpOptions o = Quick();
        o.replyTimeout = std::chrono::seconds(10);
        if (c.forbidden)
            o.isForbiddenAddress = [](const std::string&) { return true; };
        THttpClient client(o);
        int runs = 0;
        bool requestSeen = false;
        std::chrono::steady_clock::duration after{};
        const auto started = std::chrono::steady_clock::now();
        // The work polls /requests with a separate client until its own path appears: up to 150
        // tries 20 ms apart, about three seconds. In the forbidden case one look suffices, since
        // nothing will arrive.
        const auto work = [&] {
            ++runs;
            after = std::chrono::steady_clock::now() - started;
            // The server's handler may log the request a moment after it
            // came; curl, held by this work, can't send it meanwhile.
            for (int tries = 0; tries < 150 && !requestSeen; ++tries) {
                const std::string listed = THttpClient(Quick()).Get(server_.Url("/requests")).body;
                requestSeen = listed.find(path + "\n") != std::string::npos;
                if (!requestSeen && c.forbidden)
                    break;
                if (!requestSeen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (c.throws)
                throw std::runtime_error("work failed");
        };
        THttpResult r;
        // A throwing work must still let Get finish, and the exception must then leave Get.
        if (c.throws) {
            EXPECT_THROW(client.Get(server_.Url(path), THttpConditions(), work), std::runtime_error)
                << c.name;
        } else {
            r = client.Get(server_.Url(path), THttpConditions(), work);
            EXPECT_EQ(r.error, c.error) << c.name << ": " << r.errorMessage;
        }
        // The work runs exactly once, including through a redirect chain and for a refused
        // address.
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_EQ(requestSeen, !c.forbidden) << c.name;
        if (c.whileServerHoldsIt) {
            // Under 900 ms for a reply held at least one second shows the work started while the
            // server still held the request.
            EXPECT_LT(after, std::chrono::milliseconds(900)) << c.name;
        }
        // The same client must still fetch normally afterwards. This is skipped when every address
        // is refused.
        if (!c.forbidden) {
            EXPECT_TRUE(client.Get(server_.Url("/feeds/rss2.xml")).Ok()) << c.name;
        }
    }
}

TEST_F(HttpClientTest, CancelWhileTheReplyIsStillComing) {
    // Cancel shuts the connection down under curl: both a reply that has
    // not begun and a body that keeps coming end as Cancelled.
    for (const char* path : {"/slow/10", "/endless"}) {
        THttpOptions o = Quick();
        o.replyTimeout = std::chrono::seconds(20);
        // A 1 GiB cap keeps /endless from ending as TooLarge in the 300 ms before Cancel.
        o.maxBodyBytes = std::size_t(1) << 30;
        THttpClient client(o);
        std::thread canceller([&client] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            client.Cancel();
        });
        const THttpResult r = client.Get(server_.Url(path));
        canceller.join();
        EXPECT_EQ(r.error, THttpErrorKind::Cancelled) << path << ": " << r.errorMessage;
        // No partial body is kept after cancellation.
        EXPECT_TRUE(r.body.empty()) << path;
    }
}

TEST_F(HttpClientTest, FailuresBeforeAnyReply) {
    struct Case {
        const char* name;
        std::string url;
        THttpErrorKind error;
    };
    // An IPv6 literal without its closing bracket is a bad address, like the non-HTTP schemes.
    const Case cases[] = {
        // A port that was just free: nothing listens there.
        {"refused", "http://127.0.0.1:1/feed", THttpErrorKind::Connect},
        {"other scheme", "ftp://127.0.0.1/feed", THttpErrorKind::BadAddress},
        {"file scheme", "file:///etc/passwd", THttpErrorKind::BadAddress},
        {"malformed", "http://[::1/feed", THttpErrorKind::BadAddress},
    };
    // Every case fails before any response, so status stays 0.
    for (const auto& c : cases) {
        THttpClient client(Quick());
        const THttpResult r = client.Get(c.url);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.errorMessage;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(NetworkAddress, WhatLiesInsideTheUsersNetwork) {
    struct Case {
        const char* ip;
        bool inside;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.15.255.255", false},
        {"172.32.0.0", false},
        {"192.168.1.1", true},
        {"192.169.0.1", false},
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"100.63.255.255", false},
        {"100.128.0.0", false},
        {"169.254.169.254", true},
        {"169.253.0.1", false},
        {"0.0.0.0", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"2606:4700::1111", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        // IPv4 carried in IPv6 leads where the IPv4 address does.
        {"::10.0.0.1", true},
        {"::8.8.8.8", false},
        {"64:ff9b::7f00:1", true},
        {"64:ff9b::192.168.1.1", true},
        {"64:ff9b::808:808", false},
        {"64:ff9b:1::808:808", true},
        {"2002:c0a8:101::1", true},
        {"2002:7f00:1::", true},
        {"2002:808:808::1", false},
        {"", true},
        {"localhost", true},
        {"not an address", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPrivateNetworkAddress(c.ip), c.inside) << c.ip;
}

TEST(NetworkAddress, WhatAPictureOfAMessageMayNeverReach) {
    struct Case {
        const char* ip;
        bool refused;
    } cases[] = {
        {"127.0.0.1", true},        {"10.0.0.1", true},
        {"192.168.0.10", true},     {"169.254.1.1", true},
        {"224.0.0.1", true},        {"239.255.255.250", true},
        {"223.255.255.255", false}, {"240.0.0.1", false},
        {"8.8.8.8", false},         {"::1", true},
        {"fe80::1", true},          {"ff02::1", true},
        {"ff0e::fb", true},         {"fe00::1", false},
        {"2001:db8::1", false},     {"::ffff:224.0.0.251", true},
        {"::ffff:8.8.8.8", false},  {"", true},
        {"example.com", true},      {"64:ff9b::e000:fb", true},
        {"2002:e000:1::", true},    {"64:ff9b::808:808", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLocalOrMulticastAddress(c.ip), c.refused) << c.ip;
}

// Loopback stands in for the Internet here: the server on 127.0.0.2 counts
// as outside, every other address by the program's own rule.
class RedirectIntoTheNetworkTest : public ::testing::Test {
protected:
    static THttpOptions OutsideIs127002() {
        THttpOptions o = Quick();
        o.isPrivateAddress = [](const std::string& ip) {
            return ip != "127.0.0.2" && IsPrivateNetworkAddress(ip);
        };
        return o;
    }
    // Builds an address on server from that redirects to target. target is appended without
    // escaping.
    static std::string Goto(const FeedHttpServer& from, const std::string& target) {
        return from.Url("/goto?to=" + target);
    }

    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    FeedHttpServer outside_{FeedsDir(), "", "", "127.0.0.2"};
    FeedHttpServer inside_{FeedsDir()};
    FeedHttpServer insideV6_{FeedsDir(), "", "", "::1"};
};

TEST_F(RedirectIntoTheNetworkTest, FromOutsideIntoTheNetworkIsRefused) {
    struct Case {
        const char* name;
        std::string target;
        std::string refused; // empty: followed
    } cases[] = {
        {"to a loopback IPv4 address", inside_.Url("/feeds/rss2.xml"), "127.0.0.1"},
        {"to the IPv6 loopback", insideV6_.Url("/feeds/rss2.xml"), "::1"},
        // The address connected to counts, not the name: localhost leads
        // to 127.0.0.1 (or ::1, where nothing listens on that port).
        {"through a name that leads inside",
         "http://localhost:" + std::to_string(inside_.Port()) + "/feeds/rss2.xml", "127.0.0.1"},
        {"staying outside", outside_.Url("/feeds/rss2.xml"), ""},
    };
    // One client serves every case, so a refusal must not spoil the next fetch.
    THttpClient client(OutsideIs127002());
    for (const auto& c : cases) {
        const THttpResult r = client.Get(Goto(outside_, c.target));
        if (c.refused.empty()) {
            EXPECT_TRUE(r.Ok()) << c.name << ": " << r.errorMessage;
            continue;
        }
        EXPECT_EQ(r.error, THttpErrorKind::RefusedRedirect) << c.name << ": " << r.errorMessage;
        // The message must name the refused address and contain the word refused.
        EXPECT_NE(r.errorMessage.find(c.refused), std::string::npos) << r.errorMessage;
        EXPECT_NE(r.errorMessage.find("refused"), std::string::npos) << r.errorMessage;
        EXPECT_TRUE(r.body.empty()) << c.name;
    }
}

TEST_F(RedirectIntoTheNetworkTest, AFeedInsideTheNetworkMayBeRedirectedAnywhere) {
    // The program's own rule: 127.0.0.1 is inside, as an intranet feed's
    // server is.
    THttpClient client(Quick());
    // Both an outside target and the IPv6 loopback are followed, and finalUrl is the target
    // itself.
    for (const std::string& target :
         {outside_.Url("/feeds/rss2.xml"), insideV6_.Url("/feeds/rss2.xml")}) {
        const THttpResult r = client.Get(Goto(inside_, target));
        EXPECT_TRUE(r.Ok()) << target << ": " << r.errorMessage;
        EXPECT_EQ(r.finalUrl, target);
    }
    // A redirect chain that stays on the same private server also succeeds.
    const THttpResult chain = client.Get(inside_.Url("/redirect/2/rss2.xml"));
    EXPECT_TRUE(chain.Ok()) << chain.errorMessage;
}

// The stricter rule: no connection at all to a refused address, the first
// one or one after a redirection. 127.0.0.2 stands in for the Internet.
class ForbiddenAddressTest : public RedirectIntoTheNetworkTest {
protected:
    static THttpOptions OnlyTheOutside() {
        THttpOptions o = Quick();
        o.isForbiddenAddress = [](const std::string& ip) {
            return ip != "127.0.0.2" && IsLocalOrMulticastAddress(ip);
        };
        return o;
    }
};

TEST_F(ForbiddenAddressTest, NoConnectionReachesARefusedAddress) {
    struct Case {
        const char* name;
        std::string url;
        std::string refused; // empty: fetched
    } cases[] = {
        {"a loopback address", inside_.Url("/feeds/rss2.xml"), "127.0.0.1"},
        {"the IPv6 loopback", insideV6_.Url("/feeds/rss2.xml"), "::1"},
        {"a name that leads to loopback",
         "http://localhost:" + std::to_string(inside_.Port()) + "/feeds/rss2.xml", "127.0.0.1"},
        {"redirected there from outside", Goto(outside_, inside_.Url("/feeds/rss2.xml")),
         "127.0.0.1"},
        {"an address outside", outside_.Url("/feeds/rss2.xml"), ""},
        {"redirected while staying outside", outside_.Url("/redirect/2/rss2.xml"), ""},
    };
    THttpClient client(OnlyTheOutside());
    for (const auto& c : cases) {
        const THttpResult r = client.Get(c.url);
        if (c.refused.empty()) {
            EXPECT_TRUE(r.Ok()) << c.name << ": " << r.errorMessage;
            continue;
        }
        EXPECT_EQ(r.error, THttpErrorKind::RefusedAddress) << c.name << ": " << r.errorMessage;
        EXPECT_NE(r.errorMessage.find(c.refused), std::string::npos) << r.errorMessage;
        // Only the redirected case had received a 302 before the refusal. A direct refusal comes
        // before any reply, so status stays 0.
        EXPECT_EQ(r.status, c.name == std::string("redirected there from outside") ? 302 : 0)
            << c.name;
        EXPECT_TRUE(r.body.empty()) << c.name;
    }
}

TEST_F(ForbiddenAddressTest, AProxyOfTheEnvironmentCantCarryTheRequestAround) {
    // A proxy would connect for us wherever the request asks; with the rule
    // none is used, so the refused address stays refused and the outside
    // one is reached directly, although the proxy does not exist.
    ScopedEnv proxy{"http_proxy", "http://127.0.0.2:1"};
    ScopedEnv noProxy{"no_proxy", std::nullopt};
    ScopedEnv noProxyUpper{"NO_PROXY", std::nullopt};
    THttpClient client(OnlyTheOutside());
    EXPECT_EQ(client.Get(inside_.Url("/feeds/rss2.xml")).error, THttpErrorKind::RefusedAddress);
    const THttpResult r = client.Get(outside_.Url("/feeds/rss2.xml"));
    EXPECT_TRUE(r.Ok()) << r.errorMessage;
}

class HttpsClientTest : public ::testing::Test {
protected:
    // Certificates are made fresh in a temporary directory for each test. other_ serves a
    // certificate whose name does not match, for the mismatch case.
    void SetUp() override {
        MakeTestCertificates(certs_.path());
        server_ = std::make_unique<FeedHttpServer>(FeedsDir(), (certs_ / "server.pem").string(),
                                                   (certs_ / "server.key").string());
        other_ = std::make_unique<FeedHttpServer>(FeedsDir(), (certs_ / "other.pem").string(),
                                                  (certs_ / "other.key").string());
    }
    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    TempDir certs_;
    std::unique_ptr<FeedHttpServer> server_;
    std::unique_ptr<FeedHttpServer> other_;
};

TEST_F(HttpsClientTest, VerifiesChainAndName) {
    struct Case {
        const char* name;
        bool withCa;
        bool otherName;
        bool localhost;
        THttpErrorKind error;
    };
    // Without caFile the test CA is not trusted and the handshake ends as Tls. LocalhostUrl checks
    // that the name localhost also matches the server certificate.
    const Case cases[] = {
        {"trusted by the extra CA", true, false, false, THttpErrorKind::None},
        {"by host name", true, false, true, THttpErrorKind::None},
        {"unknown CA", false, false, false, THttpErrorKind::Tls},
        {"name mismatch", true, true, false, THttpErrorKind::Tls},
    };
    for (const auto& c : cases) {
        THttpOptions o = Quick();
        if (c.withCa)
            o.caFile = (certs_ / "ca.pem").string();
        THttpClient client(o);
        const FeedHttpServer& s = c.otherName ? *other_ : *server_;
        const std::string url =
            c.localhost ? s.LocalhostUrl("/feeds/rss2.xml") : s.Url("/feeds/rss2.xml");
        const THttpResult r = client.Get(url);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.errorMessage;
        if (c.error == THttpErrorKind::None) {
            EXPECT_EQ(r.body, ReadFileBytes(FeedsDir() / "rss2.xml")) << c.name;
        }
    }
}

TEST_F(HttpsClientTest, AMissingCaFileFailsTheHandshake) {
    THttpOptions o = Quick();
    // A caFile that does not exist must not let the handshake through. It ends as Tls.
    o.caFile = (certs_ / "missing.pem").string();
    THttpClient client(o);
    EXPECT_EQ(client.Get(server_->Url("/feeds/rss2.xml")).error, THttpErrorKind::Tls);
}

} // namespace

namespace {

// The request lines the server saw: path, If-None-Match, If-Modified-Since,
// Accept-Encoding.
std::vector<std::vector<std::string>> Seen(const FeedHttpServer& server) {
    // Splits /seen into lines of tab-separated fields. Index 4 holds a fifth field that is equal
    // for requests on one kept connection.
    THttpClient client(Quick());
    const THttpResult r = client.Get(server.Url("/seen"));
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < r.body.size()) {
        const size_t end = r.body.find('\n', start);
        // substr with npos takes the rest, so a last line without a newline still counts. A
        // trailing newline adds no empty row, because the loop stops at the end.
        const std::string line = r.body.substr(start, end - start);
        std::vector<std::string> fields;
        size_t from = 0;
        while (true) {
            const size_t tab = line.find('\t', from);
            // With no tab left, npos - from asks for more than remains, and substr clamps it to
            // the rest of the line.
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        rows.push_back(fields);
        start = end == std::string::npos ? r.body.size() : end + 1;
    }
    return rows;
}

TEST_F(HttpClientTest, ConditionalRequestsAndTheirValidators) {
    const std::string rss2 = ReadFileBytes(FeedsDir() / "rss2.xml");
    THttpClient client(Quick());
    // The first fetch sends no validators and yields the ETag and Last-Modified that later cases
    // send back.
    const THttpResult full = client.Get(server_.Url("/cond/rss2.xml"));
    ASSERT_TRUE(full.Ok()) << full.errorMessage;
    EXPECT_FALSE(full.NotModified());
    EXPECT_EQ(full.body, rss2);
    ASSERT_FALSE(full.etag.empty());
    ASSERT_FALSE(full.lastModified.empty());

    struct Case {
        const char* name;
        std::string path;
        THttpConditions conditions;
        long status;
    };
    // Conditions list the ETag, then the date. The line-break case must drop the value rather than
    // send it, so the server answers 200.
    const Case cases[] = {
        {"matching ETag", "/cond/rss2.xml", {full.etag, ""}, 304},
        {"matching date", "/lastmod/rss2.xml", {"", full.lastModified}, 304},
        {"both", "/cond/rss2.xml", {full.etag, full.lastModified}, 304},
        {"another ETag", "/etag/rss2.xml", {"\"other\"", ""}, 200},
        {"a value with a line break is not sent",
         "/etag/rss2.xml",
         {full.etag + "\r\nX: y", ""},
         200},
    };
    for (const auto& c : cases) {
        const THttpResult r = client.Get(server_.Url(c.path), c.conditions);
        EXPECT_TRUE(r.Ok()) << c.name << ": " << r.errorMessage;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.NotModified(), c.status == 304) << c.name;
        EXPECT_EQ(r.body, c.status == 304 ? "" : rss2) << c.name;
    }
    const auto seen = Seen(server_);
    // Six requests: the first fetch plus five cases. seen[5] is the line-break case, whose
    // If-None-Match arrives empty.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0][1], "");
    EXPECT_EQ(seen[1][1], full.etag);
    EXPECT_EQ(seen[2][2], full.lastModified);
    EXPECT_EQ(seen[5][1], "");

    // A 304 nobody asked for is no success, nor one to a validator that was
    // not sent.
    const THttpResult unasked = client.Get(server_.Url("/status/304"));
    EXPECT_EQ(unasked.error, THttpErrorKind::Status);
    // The line-break value was not sent, so this 304 answers no condition and counts as a Status
    // error.
    const THttpResult unsent = client.Get(server_.Url("/status/304"), {"\"a\"\r\nX: y", ""});
    EXPECT_EQ(unsent.error, THttpErrorKind::Status);
}

// A client keeps its connection to a server that allows it, so the next
// address there costs no new connection; one that Cancel shut down is
// replaced without a failure, and a server that closes gets a new one.
TEST_F(HttpClientTest, ConnectionsAreUsedAgainWhileTheyStand) {
    // /keep/ makes the server allow a lasting connection. The plain path has the server close
    // after each reply.
    THttpClient client(Quick());
    const std::string kept = server_.Url("/keep/feeds/rss2.xml");
    const std::string closed = server_.Url("/feeds/rss2.xml");
    std::vector<THttpResult> results;
    results.push_back(client.Get(kept));
    results.push_back(client.Get(kept));
    client.Cancel();
    client.ResetCancel();
    results.push_back(client.Get(kept));
    results.push_back(client.Get(closed));
    results.push_back(client.Get(closed));
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_TRUE(results[i].Ok()) << i << ": " << results[i].errorMessage;
    const auto seen = Seen(server_);
    ASSERT_EQ(seen.size(), 5u);
    // Field 4 matches for the two kept requests, changes after Cancel shut the connection, and
    // changes between two requests to a server that closes.
    EXPECT_EQ(seen[0][4], seen[1][4]);
    EXPECT_NE(seen[2][4], seen[1][4]);
    EXPECT_NE(seen[4][4], seen[3][4]);
}

TEST_F(HttpClientTest, CompressedAnswersAreDecodedWithinTheCap) {
    const std::string rss2 = ReadFileBytes(FeedsDir() / "rss2.xml");
    struct Case {
        const char* name;
        bool accept;
        std::string path;
        std::size_t maxBody;
        THttpErrorKind error;
    };
    // /bomb/1 decodes to 1 MiB of zero bytes, within a 2 MiB cap, while /bomb/64 exceeds an 8 MiB
    // cap once decoded. With acceptCompressed off, /gzip still yields the fixture bytes.
    const Case cases[] = {
        {"gzip", true, "/gzip/rss2.xml", 1 << 20, THttpErrorKind::None},
        {"not asked for", false, "/gzip/rss2.xml", 1 << 20, THttpErrorKind::None},
        {"small bomb, large body", true, "/bomb/64", 8 << 20, THttpErrorKind::TooLarge},
        {"within the cap", true, "/bomb/1", 2 << 20, THttpErrorKind::None},
    };
    for (const auto& c : cases) {
        THttpOptions o = Quick();
        o.acceptCompressed = c.accept;
        o.maxBodyBytes = c.maxBody;
        // The server compresses the bomb before it answers, which on a busy
        // machine takes longer than the quick reply limit.
        o.replyTimeout = std::chrono::seconds(10);
        THttpClient client(o);
        const THttpResult r = client.Get(server_.Url(c.path));
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.errorMessage;
        if (c.path.rfind("/gzip/", 0) == 0) {
            EXPECT_EQ(r.body, rss2) << c.name;
        } else if (c.error == THttpErrorKind::None) {
            EXPECT_EQ(r.body, std::string(1 << 20, '\0')) << c.name;
        }
        // The last logged row is taken as this case's request. Its Accept-Encoding must name gzip
        // exactly when acceptCompressed is set.
        const std::string ae = Seen(server_).back()[3];
        EXPECT_EQ(ae.find("gzip") != std::string::npos, c.accept) << c.name << ": " << ae;
    }
}

TEST_F(HttpClientTest, RetryAfterOfABusyServer) {
    THttpClient client(Quick());
    struct Case {
        std::string path;
        long status;
        bool hasRetryAfter;
    };
    // Retry-After may be seconds, a date or absent. It reaches retryAfter only when the server
    // sent it, and the final check shows "120" comes back unchanged.
    const Case cases[] = {
        {"/busy/429/120", 429, true},
        {"/busy/503/date+60", 503, true},
        {"/busy/429/none", 429, false},
    };
    for (const auto& c : cases) {
        const THttpResult r = client.Get(server_.Url(c.path));
        EXPECT_EQ(r.error, THttpErrorKind::Status) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(!r.retryAfter.empty(), c.hasRetryAfter) << c.path;
    }
    EXPECT_EQ(client.Get(server_.Url("/busy/429/120")).retryAfter, "120");
}

} // namespace
