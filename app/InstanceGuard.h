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
    // The socket's full path.
    static QString ServerName();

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
