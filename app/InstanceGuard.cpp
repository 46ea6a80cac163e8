#include "app/InstanceGuard.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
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

QString InstanceGuard::ServerName() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/ostrel-") + QString::number(getuid());
    QDir().mkpath(dir);
    return dir + QStringLiteral("/Ostrel");
}

bool InstanceGuard::OtherInstanceRunning() {
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    return socket.waitForConnected(kConnectMs);
}

bool InstanceGuard::Listen() {
    // A socket file left by a copy that was killed answers nobody: take it over.
    QLocalServer::removeServer(ServerName());
    return server_->listen(ServerName());
}

bool InstanceGuard::SendLine(const QByteArray& line) {
    QLocalSocket socket;
    socket.connectToServer(ServerName());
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
