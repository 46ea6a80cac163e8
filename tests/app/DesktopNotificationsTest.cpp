// New items announced through the desktop's notifications: against a
// notification server of the test's own on a private session bus, the call
// the program makes (texts, name, icon, action, hints), a click on the
// notification doing what a click on the popup does, and the own popup
// whenever no server is there.
#include "app/RootForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/LanguageFile.h"
#include "online/OnlineForm.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/DesktopNotifier.h"
#include "ui/NewMailSound.h"
#include "ui/NotifyForm.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

// org.freedesktop.Notifications as a desktop offers it, recording each call.
class FakeServer : public QDBusVirtualObject {
public:
    // One Notify request as the server received it: the fields the tests compare, plus the id the
    // server answered with.
    struct Call {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id;
    };
    // Every Notify request in the order it arrived; the call at index i was answered with id i +
    // 1.
    QList<Call> calls;
    // The connection the server was registered on in StartServer; Emit sends its signals over it,
    // so they come from the name's owner.
    QDBusConnection bus;

    explicit FakeServer(QDBusConnection connection) : bus(std::move(connection)) {}

    // Answers GetCapabilities with the single capability "actions", so the client may attach a
    // click action. Records each Notify and replies with a fresh id. Returns false for any other
    // member, leaving it unanswered here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{QStringLiteral("actions")}));
            return true;
        }
        if (message.member() != QLatin1String("Notify"))
            return false;
        // QList::value gives an empty QVariant past the end, so a call with too few arguments
        // records empty fields instead of failing. Argument 1 is skipped.
        const QList<QVariant> a = message.arguments();
        Call c;
        c.app = a.value(0).toString();
        c.icon = a.value(2).toString();
        c.summary = a.value(3).toString();
        c.body = a.value(4).toString();
        c.actions = a.value(5).toStringList();
        // The hints arrive as a D-Bus dictionary wrapped in the variant; qdbus_cast unpacks it
        // into a map.
        c.hints = qdbus_cast<QVariantMap>(a.value(6));
        // Ids start at 1 and grow by one per call, so the first notification is 1 and the third is
        // 3. That is why c.id + 7 names no notification that was shown.
        c.id = uint(calls.size() + 1);
        calls.append(c);
        connection.send(message.createReply(QVariant::fromValue(c.id)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Sends a signal on the notifications path and interface, as a desktop does for a click
    // (ActionInvoked: id, action key) or a close (NotificationClosed: id, reason).
    void Emit(const char* name, const QList<QVariant>& args) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(name));
        signal.setArguments(args);
        bus.send(signal);
    }
};

// A private session bus for the whole test program.
struct PrivateBus {
    QProcess daemon;
    // The bus address from the daemon's first output line. It stays empty if nothing is printed
    // within 10 s, and initTestCase fails on that.
    QString address;
    PrivateBus() {
        // --print-address=1 writes the address to standard output, where readLine finds it.
        // --nofork keeps the daemon as this process's child, so kill reaches it.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (daemon.waitForReadyRead(10000))
            address = QString::fromLatin1(daemon.readLine()).trimmed();
    }
    // Kills the daemon and waits at most 5 s for it to end.
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
};

// A program folder with a language file and the setting of the
// announcements.
struct ProgramFolder {
    TempDir dir;
    // The language file holds exactly the entries the root's texts are built from here: the
    // new-mail title and the two halves of its text, dialog 5's caption and text, and the
    // LoginRefused reason. The settings carry DesktopNotifications as 1 or 0.
    explicit ProgramFolder(bool desktopNotifications) {
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini",
                       "\xEF\xBB\xBF[Notify]\r\nTitle=New mail\r\nNewTxt1=You have\r\n"
                       "NewTxt2=new message(s). Click to read.\r\n"
                       "[Dialogs]\r\n5Capt=Connection error\r\n5Txt=Could not connect.\r\n"
                       "[Reasons]\r\nLoginRefused=the server refused the password\r\n");
        // The paths are pointed at the temporary folder before the settings are written and the
        // language file is opened from DataDir.
        InitAppPathsFor(dir.wide());
        std::filesystem::create_directories(dir / "UserData");
        WriteFileBytes(dir / "UserData" / "settings.ini",
                       std::string("\xEF\xBB\xBF[Main]\r\nDesktopNotifications=") +
                           (desktopNotifications ? "1" : "0") + "\r\n");
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    ~ProgramFolder() { CloseLanguageFile(); }
};

} // namespace

class DesktopNotificationsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateBus> bus;
    // Set only between StartServer and StopServer; cleanup relies on that to know whether a server
    // still runs.
    std::unique_ptr<FakeServer> server;

    // Opens a second connection named "server", apart from the program's own session connection,
    // so the program sees the service as another client does. Registers the object first, then
    // takes the well-known name, and returns false if either step fails.
    bool StartServer() {
        QDBusConnection c = QDBusConnection::connectToBus(bus->address, QStringLiteral("server"));
        server = std::make_unique<FakeServer>(c);
        return c.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       server.get()) &&
               c.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Undoes StartServer in reverse order: the name goes first, so the program no longer finds a
    // service whose object is gone. The connection is dropped last.
    void StopServer() {
        QDBusConnection c(QStringLiteral("server"));
        c.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        c.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

private slots:
    void initTestCase() {
        bus = std::make_unique<PrivateBus>();
        QVERIFY2(!bus->address.isEmpty(), "dbus-daemon did not start");
        // Before anything asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address.toUtf8());
        // New-mail sounds are replaced by a player that does nothing and returns true.
        SetNewMailSoundPlayer([] { return true; });
    }
    void cleanupTestCase() {
        // An empty function puts the default player back.
        SetNewMailSoundPlayer({});
        bus.reset();
    }
    void init() { FailOnUnexpectedWarnings(); }
    // Each test ends without a notification server. The next one starts without one unless it
    // calls StartServer.
    void cleanup() {
        if (server)
            StopServer();
    }

    void notifyAndClick() {
        QVERIFY(StartServer());
        TDesktopNotifier notifier;
        // Available only because the server started just above owns the name.
        QVERIFY(notifier.Available());
        int clicks = 0;
        notifier.Notify(QStringLiteral("New mail"), QStringLiteral("You have 3 new message(s)."),
                        [&clicks] { ++clicks; });
        // The request travels over the bus, so both counts are polled. Open() counts the
        // notifications the notifier still waits on for a click or a close.
        QTRY_COMPARE(server->calls.size(), 1);
        QTRY_COMPARE(notifier.Open(), 1);
        const FakeServer::Call& c = server->calls[0];
        QCOMPARE(c.app, QStringLiteral("Ostrel"));
        QCOMPARE(c.icon, QStringLiteral("io.github.ostrel.Ostrel"));
        QCOMPARE(c.summary, QStringLiteral("New mail"));
        QCOMPARE(c.body, QStringLiteral("You have 3 new message(s)."));
        QCOMPARE(c.actions.value(0), QStringLiteral("default"));
        QCOMPARE(c.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("io.github.ostrel.Ostrel"));
        QCOMPARE(c.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        // Another action, another notification's click: nothing.
        server->Emit("ActionInvoked", {c.id, QStringLiteral("other")});
        server->Emit("ActionInvoked", {c.id + 7, QStringLiteral("default")});
        // Only the right id together with the "default" action runs the callback.
        server->Emit("ActionInvoked", {c.id, QStringLiteral("default")});
        QTRY_COMPARE(clicks, 1);
        // A second click on the same id does nothing: the first click already dropped it, so
        // Open() is 0. The 100 ms wait gives a wrong extra call time to happen before the count is
        // checked.
        server->Emit("ActionInvoked", {c.id, QStringLiteral("default")});
        QTest::qWait(100);
        QCOMPARE(clicks, 1);
        QCOMPARE(notifier.Open(), 0);
        // A notification closed by the desktop is forgotten.
        notifier.Notify(QStringLiteral("t"), QStringLiteral("b"), [&clicks] { ++clicks; });
        QTRY_COMPARE(notifier.Open(), 1);
        server->Emit("NotificationClosed", {server->calls.last().id, 1u});
        QTRY_COMPARE(notifier.Open(), 0);
    }

    // Runs without a server, since cleanup stopped the last one. A notifier on a connection name
    // that was never opened also reports that nothing is there.
    void noServerNoNotifications() {
        TDesktopNotifier notifier;
        QVERIFY(!notifier.Available());
        TDesktopNotifier offBus{QDBusConnection(QStringLiteral("no such connection"))};
        QVERIFY(!offBus.Available());
    }

    // The root announces new items and notes through the desktop when the
    // user chose it and a server is there, else with its own popups; a click
    // lists the messages and stops the blinking, as a click on the popup
    // does.
    void rootAnnounces_data() {
        // The desktop is used only when the setting is on and a server is there; the other two
        // rows fall back to the root's own popups.
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("serverThere");
        QTest::addColumn<bool>("throughDesktop");
        QTest::newRow("chosen, server there") << true << true << true;
        QTest::newRow("chosen, no server") << true << false << false;
        QTest::newRow("not chosen") << false << true << false;
    }
    void rootAnnounces() {
        QFETCH(bool, chosen);
        QFETCH(bool, serverThere);
        QFETCH(bool, throughDesktop);
        ProgramFolder folder(chosen);
        if (serverThere)
            QVERIFY(StartServer());
        TRootForm root;
        // The root reads the setting from the program folder written above.
        QCOMPARE(DesktopNotifications, chosen);
        root.OnTaskEvent(TNewMessages{3, 1});
        // Note 5 takes its caption and text from the [Dialogs] 5Capt and 5Txt entries. Its reason
        // comes from [Reasons] LoginRefused.
        root.OnTaskEvent(TNote{5, 2, u"Work mail", TFailure{TFailureKind::LoginRefused}});
        const auto popups = QApplication::topLevelWidgets();
        int shownPopups = 0;
        for (QWidget* w : popups)
            if (qobject_cast<TNotifyForm*>(w) && w->isVisible())
                ++shownPopups;
        // Own popups come one per event, so two, or none when the desktop announces both.
        QCOMPARE(shownPopups, throughDesktop ? 0 : 2);
        // Blinking starts whichever way the announcement went.
        QVERIFY(root.Blinking);
        if (throughDesktop) {
            QTRY_COMPARE(server->calls.size(), 2);
            // The body is built as NewTxt1, the count and NewTxt2 joined by spaces: "You have" + "
            // 3 " + "new message(s). Click to read.".
            QCOMPARE(server->calls[0].body,
                     QStringLiteral("You have 3 new message(s). Click to read."));
            QCOMPARE(server->calls[0].summary, QStringLiteral("New mail"));
            QCOMPARE(server->calls[1].summary, QStringLiteral("Connection error"));
            // The note's body is its text, a line break, then the account name and the reason
            // after ": ".
            QCOMPARE(
                server->calls[1].body,
                QStringLiteral("Could not connect.\nWork mail: the server refused the password"));
            QCOMPARE(server->calls[1].hints.value(QStringLiteral("category")).toString(),
                     QStringLiteral("network.error"));
            // Gives the server's replies time to reach the notifier, so it knows the id the click
            // names.
            QTest::qWait(50);
            server->Emit("ActionInvoked", {server->calls[0].id, QStringLiteral("default")});
            QTRY_VERIFY(!root.Blinking);
        } else if (server) {
            // Setting off with a server there: after a short wait the server still has received
            // nothing.
            QTest::qWait(50);
            QCOMPARE(server->calls.size(), 0);
        }
    }
};

QTEST_MAIN(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
