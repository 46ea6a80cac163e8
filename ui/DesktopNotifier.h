#pragma once
// New items and notes announced by the desktop's own notifications (the
// service org.freedesktop.Notifications on the session bus) instead of the
// program's sliding popup: the popup's title and text, the program's name
// and icon, and a default action that does what a click on the popup does. The calls
// never wait for the server. Main thread.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    // A notification server is running on the bus, or the bus can start one.
    bool Available() const;

    // Shows a notification of the freedesktop category given (none when
    // empty); `clicked` runs when the user takes its default action (clicks
    // it), at most once.
    void Notify(const QString& title, const QString& text, std::function<void()> clicked,
                const QString& category = QStringLiteral("email.arrived"));

    // Notifications shown and neither clicked nor closed yet.
    int Open() const { return int(clicked_.size()); }

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QHash<uint, std::function<void()>> clicked_;
};

// Whether the program's own popup can be placed above the tray: not in a
// Wayland session, where a window can't choose its place on the screen.
bool OwnPopupPlaceable();
