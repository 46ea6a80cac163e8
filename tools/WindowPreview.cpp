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
//       is saved there as PNG after a second, and the viewer closes.

#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/LanguageFile.h"
#include "online/IncomingStore.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Fetches and deletions go nowhere: the preview has no worker.
class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const std::string&) override {}
};

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s password <position> <P|I|S>\n"
                 "       %s viewer <mail|feed|fetching|cantload> [message file]\n",
                 program, program);
    return 2;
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
    if (mode == "feed")
        viewer->ShowFeedItem(entry);
    else
        viewer->ShowMail(entry);
    if (mode == "cantload")
        viewer->MessageFetched();
    const QString shot = qEnvironmentVariable("OSTREL_PREVIEW_SHOT");
    if (!shot.isEmpty())
        QTimer::singleShot(1000, viewer, [viewer, shot] {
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string window = argc > 1 ? argv[1] : "";
    const bool password = window == "password" && argc == 4 && std::string(argv[3]).size() == 1;
    const std::string mode = argc > 2 ? argv[2] : "";
    const bool viewer =
        window == "viewer" && (argc == 3 || argc == 4) &&
        (mode == "mail" || mode == "feed" || mode == "fetching" || mode == "cantload");
    if (!password && !viewer)
        return Usage(argv[0]);
    InitAppPaths();
    ApplyCodePageSetting();
    OpenLanguageFile(DataDir + u"/language.ini");
    LoadAccounts();
    CreateDialogs();
    int rc = 0;
    if (viewer) {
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
