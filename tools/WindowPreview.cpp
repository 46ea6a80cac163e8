// Shows one of the program's windows as the running program would, with the
// Data and UserData folders beside this program file, and prints what the
// user answered. Used by scripts/screenshots.sh.
//
//   ostrel_window_preview password <position> <P|I|S>
//       the password prompt for the account at that position of the table;
//       prints "ok" or "cancelled".
//   ostrel_window_preview viewer <mail|feed|fetching|cantload> [message file]
//       a message viewer: the message file shown as mail or as a feed item,
//       the stored header with the progress animation while a fetch runs
//       (it never ends), or the could-not-load panel after a fetch that
//       brought nothing; ends when the viewer is closed. With
//       OSTREL_PREVIEW_SHOT set to a file name, the screen under the viewer
//       is saved there as PNG after a second (and after its web pictures
//       are in), and the viewer closes. With OSTREL_PREVIEW_LOOPBACK_PICTURES
//       set, its picture loader may fetch from 127.0.0.1 (a demo server),
//       which the program itself never does. OSTREL_PREVIEW_REPLY, when
//       set, is typed into the reply box of mail.
//   ostrel_window_preview msglist [picture.png]
//       the message list over a demo store of its own (two mail accounts and
//       a feed, in a temporary folder: the user's data is never touched);
//       prints what opening and deleting would do. With a file name it saves
//       a picture of the window there, and one of its list scrolled to the
//       end beside it (name + "-end"), and ends.
//   ostrel_window_preview note <number> [second line]
//       the note popup of that message number as an error, with the second
//       line a failure's note has (the account's name and the reason).
//   ostrel_window_preview tooltip
//       the tray icon's tooltip after a check in which three accounts failed.
//   For both, OSTREL_PREVIEW_SHOT names a PNG file: the screen under the
//   popup or tooltip is saved there once it is in place, and the preview ends.

#include "config/FeedDiscoveryForm.h"
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/LanguageChoice.h"
#include "core/LanguageFile.h"
#include "net/NetworkAddress.h"
#include "online/CheckSummary.h"
#include "online/IncomingStore.h"
#include "online/WorkerContext.h"
#include "reading/LoadImgsThread.h"
#include "reading/MsgListForm.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ReplyPanel.h"
#include "reading/ViewMsgForm.h"
#include "ui/Dialogs.h"
#include "ui/NotifyForm.h"

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Says what the list would have queued.
class PrintingTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs& msgs, int32_t) override { Print("fetch", msgs); }
    void AddDeleteTask(const TMailMsgs& msgs) override { Print("delete", msgs); }
    void AddSendTask(int32_t position, const TReplyDraft&) override {
        std::printf("send through account %d\n", position);
    }

private:
    static void Print(const char* what, const TMailMsgs& msgs) {
        for (const TMailMsg& m : msgs)
            std::printf("%s %d: %s\n", what, m.Number, WideToUtf8(m.Subj).c_str());
        std::fflush(stdout);
    }
};

TMailMsg DemoRecord(int32_t acnt, const char* from, const char* subj, const char* date,
                    const char* size, bool attach = false) {
    TMailMsg m;
    m.From = Utf8ToWide(from);
    m.Subj = Utf8ToWide(subj);
    m.Date = Utf8ToWide(date);
    m.Size = Utf8ToWide(size);
    m.Attach = attach;
    m.Acnt = acnt;
    m.UID = m.Subj;
    return m;
}

TMailMsg DemoItem(int32_t acnt, const char* from, const char* title, const char* date,
                  const char* preview) {
    TMailMsg m = DemoRecord(acnt, from, title, date, "3 KB");
    m.BodyPreview = Utf8ToWide(preview);
    m.isRSS = true;
    return m;
}

int PreviewMessageList(QApplication& app, const char* picture) {
    QTemporaryDir demo;
    UserDataDir = QString(demo.path() + QStringLiteral("/UserData")).toStdU16String();
    EnsureUserDataDir();
    TAcnt work;
    work.AcntName = u"Work";
    work.Addr = u"anna.berg@work.example";
    TAcnt home;
    home.AcntName = u"Home";
    home.Addr = u"anna@home.example";
    TAcnt news;
    news.AcntType = 1;
    news.AcntName = u"Project news";
    news.URL = u"http://news.example/feed.xml";
    const int32_t workNo = AddMailAccount(work);
    const int32_t homeNo = AddMailAccount(home);
    const int32_t newsNo = AddRSSAccount(news);

    PrintingTasks tasks;
    TMsgListForm form(tasks);
    form.OpenViewer = [](const TMailMsg& m) {
        std::printf("open %d: %s\n", m.Number, WideToUtf8(m.Subj).c_str());
        std::fflush(stdout);
    };
    ForceIncomingDir(UserDataDir);
    AppendRecord(UserDataDir, DemoRecord(workNo, "Jonas Weber", "Quarterly figures, draft 2",
                                         "15.12.2026 08:12:40", "48 KB", true));
    AppendRecord(UserDataDir, DemoRecord(homeNo, "Grete M\xC3\xBCller",
                                         "Gr\xC3\xBC\xC3\x9F"
                                         "e aus Z\xC3\xBCrich",
                                         "15.12.2026 09:03:11", "6 KB"));
    AppendRecord(UserDataDir,
                 DemoRecord(workNo, "Facilities team, building services",
                            "Re: Heating in the east wing will be switched off on Saturday for "
                            "the yearly maintenance of the boilers and the pipes",
                            "15.12.2026 09:41:07", "3 KB"));
    const int32_t item = AppendRecord(
        UserDataDir, DemoItem(newsNo, "Release team", "Version 2.4 released", "15.12.2026 07:30:00",
                              "The new version brings faster checks of large IMAP mailboxes, "
                              "a quick reply box and many fixes reported by users"));
    WriteMessageFile(UserDataDir, item, "Subject: Version 2.4 released\r\n\r\n.\r\n\r\n");
    AppendRecord(UserDataDir, DemoItem(newsNo, "Release team", "Security notice for 2.3",
                                       "14.12.2026 18:05:00", "Please update."));
    AppendRecord(UserDataDir, DemoRecord(homeNo, "anna@home.example", "Photos from the weekend",
                                         "15.12.2026 10:15:52", "2.4 MB", true));
    form.ShowMessages();
    form.MarkDownloaded(1);
    form.MsgsList->selectRow(2);
    if (picture) {
        // The window as opened, and its list scrolled to the end ("-end").
        QString name = QString::fromLocal8Bit(picture);
        app.processEvents();
        bool saved = form.grab().save(name);
        form.MsgsList->scrollToBottom();
        app.processEvents();
        name.insert(name.endsWith(QStringLiteral(".png")) ? name.size() - 4 : name.size(),
                    QStringLiteral("-end"));
        saved = saved && form.grab().save(name);
        std::printf("%s\n", saved ? "saved" : "could not save the pictures");
        return saved ? 0 : 1;
    }
    return app.exec();
}

// Fetches and deletions go nowhere: the preview has no worker.
class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s password <position> <P|I|S>\n"
                 "       %s msglist [picture.png]\n"
                 "       %s viewer <mail|feed|fetching|cantload> [message file]\n"
                 "       %s note <number> [second line]\n"
                 "       %s tooltip\n"
                 "       %s feedfind <address>\n",
                 program, program, program, program, program, program);
    return 2;
}

// Runs `then` a second from now, or later once the viewer's picture loader
// has ended.
void WhenPicturesAreIn(TViewMsgForm* viewer, std::function<void()> then) {
    QTimer::singleShot(1000, viewer, [viewer, then] {
        if (viewer->LoadingImages)
            WhenPicturesAreIn(viewer, then);
        else
            then();
    });
}

int ShowViewer(QApplication& app, const std::string& mode, const char* messageFile) {
    const int32_t number = 1;
    ClearIncoming(UserDataDir);
    if (messageFile) {
        std::ifstream in(messageFile, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ForceIncomingDir(UserDataDir);
        WriteMessageFile(UserDataDir, number, bytes);
    }
    TMailMsg entry;
    entry.Number = number;
    entry.From = u"Anna Berg";
    entry.Subj = u"Plans for Friday";
    entry.Date = u"15.01.2008 10:30:00";
    entry.isRSS = mode == "feed";
    NoTasks tasks;
    auto* viewer = new TViewMsgForm(tasks);
    viewer->SetSlot(RegisterViewer(viewer));
    viewer->OpenLink = [](const QUrl& url) {
        std::printf("open %s\n", url.toString().toUtf8().constData());
    };
    if (!qEnvironmentVariableIsEmpty("OSTREL_PREVIEW_LOOPBACK_PICTURES"))
        viewer->ImageLoaderOptions = [] {
            THttpOptions o = PictureHttpOptions(ReadConnectionSettings(UserDataDir));
            o.isForbiddenAddress = [](const std::string& ip) {
                return ip != "127.0.0.1" && IsLocalOrMulticastAddress(ip);
            };
            return o;
        };
    if (mode == "feed")
        viewer->ShowFeedItem(entry);
    else
        viewer->ShowMail(entry);
    if (mode == "cantload")
        viewer->MessageFetched();
    const QString reply = qEnvironmentVariable("OSTREL_PREVIEW_REPLY");
    if (!reply.isEmpty() && viewer->ReplyPanel->ReplyWindow->isEnabled()) {
        viewer->ReplyPanel->ReplyWindow->setPlainText(reply);
        viewer->ReplyPanel->ReplyWindow->setFocus();
        viewer->ReplyPanel->ReplyWindow->moveCursor(QTextCursor::End);
    }
    const QString shot = qEnvironmentVariable("OSTREL_PREVIEW_SHOT");
    if (!shot.isEmpty())
        WhenPicturesAreIn(viewer, [viewer, shot] {
            // What the X server shows, not what the window paints into a
            // picture of its own: the screenshot is of the real screen.
            const QRect at = viewer->frameGeometry();
            QScreen* screen = viewer->screen();
            const QPixmap pm = screen->grabWindow(0, at.x(), at.y(), at.width(), at.height());
            std::printf("%s %s\n", pm.save(shot, "PNG") ? "saved" : "failed",
                        shot.toUtf8().constData());
            viewer->close();
        });
    return app.exec();
}

// Saves the screen under `at` into OSTREL_PREVIEW_SHOT, if set, and ends.
void ShootAndQuit(QApplication& app, QScreen* screen, QRect at) {
    const QString shot = qEnvironmentVariable("OSTREL_PREVIEW_SHOT");
    if (shot.isEmpty())
        return;
    const QPixmap pm = screen->grabWindow(0, at.x(), at.y(), at.width(), at.height());
    std::printf("%s %s\n", pm.save(shot, "PNG") ? "saved" : "failed", shot.toUtf8().constData());
    app.quit();
}

struct NoNotifyHost : NotifyHost {
    void ShowMessages() override {}
    void StartBlinking() override {}
    void StopBlinking() override {}
};

int ShowNote(QApplication& app, int number, const QString& reason) {
    NoNotifyHost host;
    TNotifyForm* note = TNotifyForm::ShowNotePopup(nullptr, &host, number, 2, reason);
    note->CloseTimer.stop();
    QTimer::singleShot(500, note, [&app, note] {
        note->CloseTimer.stop();
        // A margin of the desktop around the popup shows that nothing sticks out.
        ShootAndQuit(app, note->screen(), note->frameGeometry().adjusted(-8, -8, 8, 8));
    });
    return app.exec();
}

int ShowToolTip(QApplication& app) {
    TCheckSummary summary;
    summary.AccountChecked({1, u"Work mail", 0, {TFailureKind::LoginRefused, "mail.example.org"}});
    summary.AccountChecked({2,
                            u"Home (POP3 over TLS)",
                            0,
                            {TFailureKind::CertificateUntrusted, "pop.home.example.net"}});
    summary.AccountChecked({3, u"Project news", 0, {TFailureKind::HttpStatus, "example.org", 404}});
    summary.AccountChecked({4, u"Newsletter", 2, {}});
    summary.CheckEnded(2, u"19:40");
    const QString text = QString::fromStdU16String(summary.ToolTip(u"Ostrel v2.0", {}));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint at = screen->availableGeometry().center();
    QWidget anchor;
    anchor.setGeometry(at.x() - 100, at.y() - 100, 200, 200);
    QTimer::singleShot(100, &anchor, [&anchor, text, at] {
        QToolTip::showText(at, text, &anchor, QRect(), 60000);
    });
    QTimer::singleShot(1000, &anchor, [&app, screen] {
        QRect area;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QTipLabel"))
                area = w->frameGeometry();
        if (area.isEmpty()) {
            std::printf("no tooltip shown\n");
            app.quit();
            return;
        }
        ShootAndQuit(app, screen, area.adjusted(-8, -8, 8, 8));
    });
    return app.exec();
}

// The window that looks at a feed's address, for a real address; prints
// what it would save. With OSTREL_PREVIEW_SHOT set, the window is shot
// `OSTREL_PREVIEW_DELAY` ms (1500 unless set) after it shows, then closed.
int ShowFeedFind(const std::string& address) {
    TFeedDiscoveryForm form;
    const QString shot = qEnvironmentVariable("OSTREL_PREVIEW_SHOT");
    if (!shot.isEmpty()) {
        const int delay = qEnvironmentVariableIsSet("OSTREL_PREVIEW_DELAY")
                              ? qEnvironmentVariableIntValue("OSTREL_PREVIEW_DELAY")
                              : 1500;
        QTimer::singleShot(delay, &form, [&form, shot] {
            const QRect at = form.frameGeometry().adjusted(-8, -8, 8, 8);
            const QPixmap pm =
                form.screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height());
            std::printf("%s %s (%s)\n", pm.save(shot, "PNG") ? "saved" : "failed",
                        shot.toUtf8().constData(), form.State().toUtf8().constData());
            form.reject();
        });
    }
    const std::optional<std::u16string> answer = form.FindFeed(nullptr, Utf8ToWide(address));
    std::printf("%s\n", answer ? ("address " + WideToUtf8(*answer)).c_str() : "back");
    return answer ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string window = argc > 1 ? argv[1] : "";
    const bool password = window == "password" && argc == 4 && std::string(argv[3]).size() == 1;
    const bool msglist = window == "msglist" && argc <= 3;
    const std::string mode = argc > 2 ? argv[2] : "";
    const bool viewer =
        window == "viewer" && (argc == 3 || argc == 4) &&
        (mode == "mail" || mode == "feed" || mode == "fetching" || mode == "cantload");
    const bool note = window == "note" && (argc == 3 || argc == 4);
    const bool tooltip = window == "tooltip" && argc == 2;
    const bool feedFind = window == "feedfind" && argc == 3;
    if (!password && !msglist && !viewer && !note && !tooltip && !feedFind)
        return Usage(argv[0]);
    InitAppPaths();
    ApplyCodePageSetting();
    OpenLanguageFile(UserLanguageFile());
    if (note || tooltip) {
        const int rc =
            note ? ShowNote(app, std::atoi(argv[2]), argc == 4 ? QString::fromUtf8(argv[3]) : "")
                 : ShowToolTip(app);
        CloseLanguageFile();
        return rc;
    }
    if (msglist) {
        CreateDialogs();
        const int rc = PreviewMessageList(app, argc == 3 ? argv[2] : nullptr);
        DestroyDialogs();
        CloseLanguageFile();
        return rc;
    }
    LoadAccounts();
    CreateDialogs();
    int rc = 0;
    if (feedFind) {
        rc = ShowFeedFind(argv[2]);
    } else if (viewer) {
        app.setQuitOnLastWindowClosed(true);
        rc = ShowViewer(app, mode, argc == 4 ? argv[3] : nullptr);
    } else {
        TPasswordForm form;
        const bool ok = form.AskPassword(std::atoi(argv[2]), argv[3][0]);
        std::printf("%s\n", ok ? "ok" : "cancelled");
        rc = ok ? 0 : 1;
    }
    DestroyDialogs();
    CloseLanguageFile();
    return rc;
}
