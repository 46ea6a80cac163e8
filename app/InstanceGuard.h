#pragma once
// One running copy per user: a local socket named "Ostrel" in the user's
// runtime folder. A later start finds the server and ends; a line
// "OSRBreak 1157" sent to it ends the running copy at once.

#include <QObject>
#include <QString>

class QLocalServer;

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(QObject* parent = nullptr);

    // True when another copy answers on the socket.
    static bool OtherInstanceRunning();
    // Starts listening; false when the socket can't be created.
    bool Listen();
    // The socket's full path; empty when its folder is refused (see
    // FolderProblem).
    static QString ServerName();
    // Why the socket can't be placed, for a message naming the folder;
    // empty when it can. Only the fallback folder used without a runtime
    // folder ($XDG_RUNTIME_DIR) can be refused.
    static QString FolderProblem();

    // Makes `dir` the private folder of the socket: created 0700 when
    // missing, then accepted only when it is a real folder (no symbolic link)
    // owned by this user and closed to group and others. Anyone else could
    // otherwise make the folder first in a shared place such as /tmp and
    // then block or answer every start. Returns why it is refused, or empty.
    static QString MakePrivateFolder(const QString& dir);

    // Sends a line to the running copy; true when it was delivered.
    static bool SendLine(const QByteArray& line);

    // What a received line means: true for "OSRBreak" with 1157, the only
    // request that ends the program.
    static bool IsBreakRequest(const QByteArray& line);

signals:
    void BreakRequested();

private:
    void OnNewConnection();
    QLocalServer* server_;
};
