// The single-copy socket: what a killed copy left is replaced, a live copy
// keeps its socket, and only whole short lines of the same user are heard.

#include "app/InstanceGuard.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"

#include <QSignalSpy>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A private runtime folder for one test, where the socket goes.
struct PrivateRuntime {
    TempDir dir;
    // Members are built in declaration order, so dir exists before its path goes into
    // XDG_RUNTIME_DIR. The variable is set for as long as this object lives.
    ScopedEnv xdg{"XDG_RUNTIME_DIR", dir.path().string()};
    PrivateRuntime() {
        // The folder is made owner-only (0700), as a runtime folder is.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    }
    // The socket path the guard uses while XDG_RUNTIME_DIR points at this folder.
    std::string socket() const { return InstanceGuard::ServerName().toStdString(); }
};

// The address is zero-filled first, so the copied path ends in a NUL as long as it is shorter than
// sun_path.
sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

// A plain client, so the test can send what the program never would.
class RawPeer {
public:
    // connected_ stays false if socket or connect fails.
    explicit RawPeer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        const sockaddr_un addr = AddressOf(path);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    bool connected() const { return connected_; }
    void send(const std::string& bytes) const {
        (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // True once the other end has closed the connection.
    bool closedByGuard() const {
        char c;
        // A one-byte read that does not block. 0 means an orderly close, and an error other than
        // EAGAIN (such as a reset) also counts. EAGAIN means the connection is still open with
        // nothing to read.
        const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    }

private:
    int fd_;
    bool connected_ = false;
};

// What a killed copy leaves: a socket file that nobody listens on.
void LeaveDeadSocket(const std::string& path) {
    // bind creates the socket file. Closing it leaves the file behind with nobody listening, so
    // connections to it are refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = AddressOf(path);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    QCOMPARE(::listen(fd, 1), 0);
    ::close(fd);
}

} // namespace

class InstanceGuardSocketTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void whatAKilledCopyLeftIsReplaced() {
        // Both leftovers are tried: a dead socket, and an empty plain file in its place.
        for (const bool asSocket : {true, false}) {
            PrivateRuntime runtime;
            if (asSocket)
                LeaveDeadSocket(runtime.socket());
            else
                WriteFileBytes(runtime.socket(), "");
            // Before Listen, the leftover counts as no running copy, and sending to it fails.
            QVERIFY(!InstanceGuard::OtherInstanceRunning());
            QVERIFY(!InstanceGuard::SendLine("OSRBreak 1157"));
            InstanceGuard guard;
            QVERIFY(guard.Listen());
            QVERIFY(InstanceGuard::OtherInstanceRunning());
            QSignalSpy spy(&guard, &InstanceGuard::BreakRequested);
            QVERIFY(InstanceGuard::SendLine("OSRBreak 1157"));
            QTRY_COMPARE(spy.count(), 1);
        }
    }

    void aLiveCopyKeepsItsSocket() {
        PrivateRuntime runtime;
        // Kept in a unique_ptr so it can be destroyed partway through the test.
        auto first = std::make_unique<InstanceGuard>();
        QVERIFY(first->Listen());
        {
            InstanceGuard second;
            // The refused guard lives only in this scope. The check below looks at what its
            // destruction left.
            QVERIFY(!second.Listen());
        }
        // The refused one removed nothing on its way out.
        QSignalSpy spy(first.get(), &InstanceGuard::BreakRequested);
        QVERIFY(InstanceGuard::SendLine("OSRBreak 1157"));
        QTRY_COMPARE(spy.count(), 1);
        // The copy that ends takes its socket file with it.
        first.reset();
        QVERIFY(!std::filesystem::exists(runtime.socket()));
        QVERIFY(!InstanceGuard::OtherInstanceRunning());
    }

    void anotherUsersRequestIsRefused() {
        struct Case {
            const char* name;
            uid_t owner;
            int breaks;
        } cases[] = {
            {"this user", ::getuid(), 1},
            {"a stranger", ::getuid() + 4242, 0},
        };
        for (const auto& c : cases) {
            PrivateRuntime runtime;
            // The second argument gives the uid whose requests count. With a uid other than ours,
            // the same peer is taken as a stranger and its connection is closed without a break.
            InstanceGuard guard(nullptr, c.owner);
            QVERIFY(guard.Listen());
            QSignalSpy spy(&guard, &InstanceGuard::BreakRequested);
            RawPeer peer(runtime.socket());
            QVERIFY(peer.connected());
            peer.send("OSRBreak 1157\n");
            if (c.breaks == 0)
                QTRY_VERIFY2(peer.closedByGuard(), c.name);
            else
                QTRY_COMPARE(spy.count(), c.breaks);
            // After the wait, one more round of events catches a late extra signal before the
            // exact count is checked.
            QCoreApplication::processEvents();
            QVERIFY2(spy.count() == c.breaks, c.name);
        }
    }

    void onlyWholeShortLinesAreHeard() {
        struct Case {
            const char* name;
            std::vector<std::string> writes;
            int breaks;
            bool dropped;
        } cases[] = {
            {"two lines in one write", {"OSRBreak 1156\nOSRBreak 1157\n"}, 1, false},
            {"a line split over writes", {"OSRBr", "eak 1157\n"}, 1, false},
            {"an overlong line first", {std::string(300, 'x') + "\nOSRBreak 1157\n"}, 0, true},
            {"no line end for too long", {std::string(200, 'x'), std::string(200, 'x')}, 0, true},
        };
        for (const auto& c : cases) {
            PrivateRuntime runtime;
            InstanceGuard guard;
            QVERIFY(guard.Listen());
            QSignalSpy spy(&guard, &InstanceGuard::BreakRequested);
            RawPeer peer(runtime.socket());
            QVERIFY(peer.connected());
            for (const std::string& bytes : c.writes) {
                peer.send(bytes);
                // The 20 ms pause makes each write arrive as a separate read.
                QTest::qWait(20);
            }
            if (c.dropped)
                QTRY_VERIFY2(peer.closedByGuard(), c.name);
            else
                QTRY_COMPARE(spy.count(), c.breaks);
            QCoreApplication::processEvents();
            QVERIFY2(spy.count() == c.breaks, c.name);
        }
    }
};

QTEST_MAIN(InstanceGuardSocketTest)
#include "InstanceGuardSocketTest.moc"
