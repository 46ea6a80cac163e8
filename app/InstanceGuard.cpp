#include "app/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kConnectTime{1000};
constexpr std::chrono::milliseconds kBusyRetry{10};
// A request is one short line; a peer gets this long to send it.
constexpr std::chrono::milliseconds kPeerTime{5000};
constexpr qsizetype kMaxLine = 256;
constexpr size_t kMaxPeers = 8;
constexpr int kBacklog = 8;
// Work per readiness, so that a busy peer can't hold the event loop.
constexpr int kAcceptsPerWake = 16;
constexpr int kReadsPerWake = 16;

struct SocketFolder {
    QString dir;
    QString problem;
};

// Qt's runtime folder is made and checked by Qt itself (owner, 0700); the
// fallback in the shared temporary folder is checked here.
SocketFolder FindSocketFolder() {
    SocketFolder f;
    f.dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!f.dir.isEmpty()) {
        QDir().mkpath(f.dir);
        return f;
    }
    f.dir = QDir::tempPath() + QStringLiteral("/ostrel-") + QString::number(getuid());
    f.problem = InstanceGuard::MakePrivateFolder(f.dir);
    return f;
}

// False when the path does not fit a Unix socket address.
bool FillAddress(const QByteArray& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    return true;
}

const sockaddr* AsAddress(const sockaddr_un& addr) {
    return reinterpret_cast<const sockaddr*>(&addr);
}

// The kernel's word on who is at the other end: the user that connected, or
// the one that made the listening socket.
bool PeerIsUser(int fd, uid_t user) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == user;
}

// A connected socket to the running copy of this user, or -1 when nobody of
// this user answers at `path` (no file, a file a killed copy left, another
// user's socket). A copy whose queue of connections is full is busy, not
// gone: it is asked again until the deadline.
int ConnectToRunning(const QByteArray& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    const Clock::time_point deadline = Clock::now() + kConnectTime;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, AsAddress(addr), sizeof addr) == 0) {
            if (PeerIsUser(fd, ::getuid()))
                return fd;
            ::close(fd);
            return -1;
        }
        const int err = errno;
        ::close(fd);
        if ((err != EAGAIN && err != EINTR) || Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(kBusyRetry);
    }
}

// Writes all of `data` within the deadline.
bool SendAll(int fd, const QByteArray& data) {
    const Clock::time_point deadline = Clock::now() + kConnectTime;
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
    }
    return true;
}

} // namespace

struct InstanceGuard::Peer {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray pending;
};

InstanceGuard::InstanceGuard(QObject* parent, uid_t owner) : QObject(parent), owner_(owner) {}

InstanceGuard::~InstanceGuard() {
    while (!peers_.empty())
        Drop(peers_.back().get());
    if (listenFd_ < 0)
        return;
    delete listenNotifier_;
    ::close(listenFd_);
    // The next start finds no file rather than a stale one, unless another
    // copy has put its own there since.
    struct stat st;
    if (::lstat(path_.constData(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.constData());
}

QString InstanceGuard::MakePrivateFolder(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 for Ostrel's single-copy socket can't be created: %2")
            .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("The folder %1 for Ostrel's single-copy socket can't be read: %2")
            .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    QString fault;
    if (!S_ISDIR(st.st_mode))
        fault = QStringLiteral("is not a folder");
    else if (st.st_uid != getuid())
        fault = QStringLiteral("belongs to another user (%1)").arg(st.st_uid);
    else if ((st.st_mode & 077) != 0)
        fault = QStringLiteral("is open to other users (mode %1)")
                    .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    if (fault.isEmpty())
        return {};
    return QStringLiteral("The folder %1 for Ostrel's single-copy socket %2, so another user "
                          "could stop or imitate Ostrel through it. Remove it, or start Ostrel "
                          "with XDG_RUNTIME_DIR set to a private folder.")
        .arg(dir, fault);
}

QString InstanceGuard::FolderProblem() {
    return FindSocketFolder().problem;
}

QString InstanceGuard::ServerName() {
    const SocketFolder f = FindSocketFolder();
    if (!f.problem.isEmpty())
        return {};
    return f.dir + QStringLiteral("/Ostrel");
}

bool InstanceGuard::OtherInstanceRunning() {
    const QString name = ServerName();
    if (name.isEmpty())
        return false;
    const int fd = ConnectToRunning(QFile::encodeName(name));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool InstanceGuard::Listen() {
    if (listenFd_ >= 0)
        return true;
    const QString name = ServerName();
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un addr;
    if (name.isEmpty() || !FillAddress(path, addr))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool bound = ::bind(fd, AsAddress(addr), sizeof addr) == 0;
    if (!bound && errno == EADDRINUSE) {
        // A copy that answers keeps its socket; a file nobody answers on is
        // what a killed copy left, and is replaced.
        if (const int live = ConnectToRunning(path); live >= 0) {
            ::close(live);
            ::close(fd);
            return false;
        }
        ::unlink(path.constData());
        bound = ::bind(fd, AsAddress(addr), sizeof addr) == 0;
    }
    struct stat st;
    if (!bound || ::listen(fd, kBacklog) != 0 || ::chmod(path.constData(), 0600) != 0 ||
        ::lstat(path.constData(), &st) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, &InstanceGuard::OnNewConnection);
    return true;
}

bool InstanceGuard::SendLine(const QByteArray& line) {
    const QString name = ServerName();
    if (name.isEmpty())
        return false;
    const int fd = ConnectToRunning(QFile::encodeName(name));
    if (fd < 0)
        return false;
    const bool ok = SendAll(fd, line + '\n');
    ::close(fd);
    return ok;
}

bool InstanceGuard::IsBreakRequest(const QByteArray& line) {
    return line.trimmed() == "OSRBreak 1157";
}

void InstanceGuard::OnNewConnection() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Only this user may end the program; the folder already keeps
        // others out, the kernel's word on the peer makes sure.
        if (!PeerIsUser(fd, owner_) || peers_.size() >= kMaxPeers) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        Peer* p = peer.get();
        p->fd = fd;
        p->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(p->notifier, &QSocketNotifier::activated, this, [this, p] { OnPeerReadable(p); });
        QTimer::singleShot(kPeerTime, p->notifier, [this, p] { Drop(p); });
        peers_.push_back(std::move(peer));
    }
}

void InstanceGuard::OnPeerReadable(Peer* peer) {
    char buffer[kMaxLine + 1];
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            Drop(peer);
            return;
        }
        peer->pending.append(buffer, n);
        for (qsizetype end; (end = peer->pending.indexOf('\n')) >= 0;) {
            const bool ends = IsBreakRequest(peer->pending.left(end));
            peer->pending.remove(0, end + 1);
            if (ends)
                emit BreakRequested();
        }
        // A peer that sends no line end within the limit is dropped.
        if (peer->pending.size() > kMaxLine) {
            Drop(peer);
            return;
        }
    }
}

void InstanceGuard::Drop(Peer* peer) {
    // The peer's timer may still fire after it was dropped for another reason.
    const auto it =
        std::find_if(peers_.begin(), peers_.end(),
                     [peer](const std::unique_ptr<Peer>& p) { return p.get() == peer; });
    if (it == peers_.end())
        return;
    // Called from the notifier's own signal: it goes once that has returned.
    peer->notifier->setEnabled(false);
    peer->notifier->deleteLater();
    ::close(peer->fd);
    peers_.erase(it);
}
