#pragma once
// One running copy per user: a Unix socket named "Ostrel" in the user's
// private runtime folder. A later start finds the running copy answering and
// ends; a line "OSRBreak 1157" sent to it ends the running copy at once.
// Plain sockets on the event loop, so the program needs no Qt Network (its
// library costs more memory and start time than everything else here).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

class QSocketNotifier;

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `owner` is the only user whose requests are taken: the running user in
    // the program; tests name another to see a stranger refused.
    explicit InstanceGuard(QObject* parent = nullptr, uid_t owner = ::getuid());
    ~InstanceGuard() override;

    // True when a copy of this user answers on the socket. Any thread.
    static bool OtherInstanceRunning();
    // Starts listening, on the main thread; false when the socket can't be
    // created or a live copy already holds it. A socket file that nobody
    // answers on (left by a copy that was killed) is replaced.
    bool Listen();
    // The socket's full path; empty when its folder is refused (see
    // FolderProblem). Any thread.
    static QString ServerName();
    // Why the socket can't be placed, for a message naming the folder;
    // empty when it can. Only the fallback folder used without a runtime
    // folder ($XDG_RUNTIME_DIR) can be refused. Any thread.
    static QString FolderProblem();

    // Makes `dir` the private folder of the socket: created 0700 when
    // missing, then accepted only when it is a real folder (no symbolic link)
    // owned by this user and closed to group and others. Anyone else could
    // otherwise make the folder first in a shared place such as /tmp and
    // then block or answer every start. Returns why it is refused, or empty.
    static QString MakePrivateFolder(const QString& dir);

    // Sends a line to the running copy; true when it was delivered to a
    // copy of this user. Any thread; waits at most about a second.
    static bool SendLine(const QByteArray& line);

    // What a received line means: true for "OSRBreak" with 1157, the only
    // request that ends the program.
    static bool IsBreakRequest(const QByteArray& line);

signals:
    void BreakRequested();

private:
    struct Peer;
    // Main thread, on the listening socket's readiness.
    void OnNewConnection();
    // Main thread, on a peer's readiness: complete lines are answered, a
    // peer that sends an overlong line or stays too long is dropped.
    void OnPeerReadable(Peer* peer);
    // Main thread.
    void Drop(Peer* peer);

    uid_t owner_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    // The socket file made by Listen, removed at the end only while it is
    // still the same file.
    QByteArray path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::vector<std::unique_ptr<Peer>> peers_;
};
