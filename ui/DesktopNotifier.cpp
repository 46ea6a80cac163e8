/*
 * Shows notifications through the freedesktop notification service on D-Bus. The constructor
 * subscribes to the service's ActionInvoked and NotificationClosed signals. Notify sends an
 * asynchronous Notify call and, when the reply arrives, stores the callback in clicked_ under the
 * returned id. The two signal handlers take or drop that entry, so a callback runs at most once
 * and closed notifications stop being counted by Open().
 */
#include "ui/DesktopNotifier.h"

#include "core/DesktopId.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ApplicationId = QString::fromLatin1(DesktopId);

} // namespace

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
}

bool TDesktopNotifier::Available() const {
    QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!names)
        return false;
    // Either the service is running now or the bus can activate it on demand; both queries are
    // synchronous calls that wait for the bus.
    return names->isServiceRegistered(Service).value() ||
           names->activatableServiceNames().value().contains(Service);
}

void TDesktopNotifier::Notify(const QString& title, const QString& text,
                              std::function<void()> clicked, const QString& category) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The desktop-entry hint lets the server find the program's name and icon from its desktop id.
    hints.insert(QStringLiteral("desktop-entry"), ApplicationId);
    if (!category.isEmpty())
        hints.insert(QStringLiteral("category"), category);
    // The program plays its own sound, or none when the user said so.
    hints.insert(QStringLiteral("suppress-sound"), true);
    // The arguments follow Notify's order: app name, replaced id 0 (a new notification), icon,
    // summary, body, actions as key/label pairs (key "default" labelled with the title), hints,
    // and expiry -1 for the server's default.
    call << QStringLiteral("Ostrel") << uint(0) << ApplicationId << title << text
         << QStringList{QStringLiteral("default"), title} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, clicked = std::move(clicked)] {
                QDBusPendingReply<uint> reply = *watcher;
                if (!reply.isError())
                    clicked_.insert(reply.value(), clicked);
                watcher->deleteLater();
            });
}

void TDesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    // Only the default action runs the callback; any other action key leaves the entry in place.
    if (action != QLatin1String("default"))
        return;
    // take removes the entry before the call, so a repeated signal finds nothing. Ids this object
    // never stored, such as other programs' notifications, yield an empty function that is
    // skipped.
    const std::function<void()> clicked = clicked_.take(id);
    if (clicked)
        clicked();
}

// The close reason is ignored; dropping the entry keeps Open() to live notifications only.
void TDesktopNotifier::OnClosed(uint id, uint) {
    clicked_.remove(id);
}

bool OwnPopupPlaceable() {
    // Platform names such as "wayland" or "wayland-egl" give false, and "xcb" gives true.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
