#include "app/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kConnectMs = 1000;
constexpr qint64 kMaxLine = 256;
} // namespace

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Only the same user may end the program through the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::OnNewConnection);
}

namespace {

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

} // namespace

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
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(kConnectMs);
}

bool InstanceGuard::Listen() {
    // A socket file left by a copy that was killed answers nobody: take it over.
    const QString name = ServerName();
    if (name.isEmpty())
        return false;
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

bool InstanceGuard::SendLine(const QByteArray& line) {
    const QString name = ServerName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(line + '\n');
    bool ok = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return ok;
}

bool InstanceGuard::IsBreakRequest(const QByteArray& line) {
    return line.trimmed() == "OSRBreak 1157";
}

void InstanceGuard::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine(kMaxLine);
                if (IsBreakRequest(line))
                    emit BreakRequested();
            }
            // A peer that sends no line end within the limit is dropped.
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}
