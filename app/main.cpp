// Ostrel's entry point: one running copy per user, the windows created once
// in their fixed order, then the event loop until the tray's close entry or
// an "OSRBreak 1157" request ends it.

#include "app/CommandLine.h"
#include "app/ConfigWindows.h"
#include "app/InstanceGuard.h"
#include "app/RootForm.h"
#include "app/StartupReport.h"
#include "app/WakeWatch.h"
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/DesktopId.h"
#include "core/FileUtils.h"
#include "core/LanguageChoice.h"
#include "core/LanguageFile.h"
#include "online/OnlineForm.h"
#include "online/TaskRunner.h"
#include "reading/LoadImgsThread.h"
#include "reading/MsgListForm.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewerOpening.h"
#include "ui/AboutForm.h"
#include "ui/AdvertForm.h"
#include "ui/BuiltAtFirstUse.h"
#include "ui/Dialogs.h"
#include "ui/FeedbackForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

// Popups and dialogs place themselves, which Wayland does not allow a
// program to do: run through XWayland there unless the user chose otherwise.
void PreferXcbOnWayland() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (!std::getenv("QT_QPA_PLATFORM") && session && std::string(session) == "wayland" &&
        std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// A start that can't go on: told on stderr and in a message box, then the
// program ends with a failure status.
int Refuse(const QString& text) {
    std::fprintf(stderr, "ostrel: %s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QStringLiteral("Ostrel"), text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    KeepAllocatorThresholds();
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv))
        return *answered;
    SetCommandLine(argc, argv);
    PreferXcbOnWayland();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Lets the desktop match the windows to the installed entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));

    const QString socketProblem = InstanceGuard::FolderProblem();
    if (!socketProblem.isEmpty())
        return Refuse(socketProblem);
    InstanceGuard guard;
    // A copy started at the same moment may take the socket between the two
    // looks: the second one tells it too.
    if (InstanceGuard::OtherInstanceRunning() ||
        (!guard.Listen() && InstanceGuard::OtherInstanceRunning())) {
        QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Warning"),
                             QStringLiteral("Program already running!"));
        return 0;
    }

    InitAppPaths();
    const std::string settingsProblem = SettingsFileProblem();
    if (!settingsProblem.empty())
        return Refuse(QString::fromStdString(settingsProblem));
    ApplyCodePageSetting();
    OpenLanguageFile(UserLanguageFile());

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Ostrel"),
            QStringLiteral("Ostrel lives in the system tray, but this desktop offers none.\n\n"
                           "On GNOME, install and enable the AppIndicator and KStatusNotifierItem "
                           "extension (package gnome-shell-extension-appindicator); other "
                           "desktops need a panel with a system tray or status notifier area."));
        CloseLanguageFile();
        return 1;
    }

    // The start reads and writes settings.ini and the user's folders; what
    // still fails there (a folder that can't be written, a full disk) is
    // told, and the program ends without leaving anything half made.
    std::unique_ptr<TRootForm> root;
    try {
        root = std::make_unique<TRootForm>();
    } catch (const std::exception& e) {
        CloseLanguageFile();
        return Refuse(
            QStringLiteral("Ostrel can't start: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    auto configWindows = std::make_unique<TConfigWindows>(*root);
    CreateDialogs();
    auto online = std::make_unique<TOnlineForm>(*root);
    QueueReadingTasks readingTasks(*online);
    // The windows the user may never open are built the first time they are
    // needed, and destroyed in the order below at the end.
    std::unique_ptr<TMsgListForm> msgList;
    std::unique_ptr<TPasswordForm> password;
    std::unique_ptr<TAboutForm> about;
    std::unique_ptr<TAdvertForm> advert;
    std::unique_ptr<TFeedbackForm> feedback;
    root->SetWindows(online.get(), nullptr, nullptr, nullptr);
    root->SetWindowMakers({
        .about = [&about] { return BuiltAtFirstUse(about); },
        .advert = [&advert] { return BuiltAtFirstUse(advert); },
        .feedback = [&feedback] { return BuiltAtFirstUse(feedback); },
        .password = [&password] { return BuiltAtFirstUse(password); },
        .messageList =
            [&msgList, &readingTasks] {
                if (!msgList) {
                    msgList = std::make_unique<TMsgListForm>(readingTasks);
                    msgList->OpenViewer = [&readingTasks,
                                           list = msgList.get()](const TMailMsg& entry) {
                        OpenMessageViewer(entry, readingTasks, list);
                    };
                }
                return msgList.get();
            },
    });
    QObject::connect(&guard, &InstanceGuard::BreakRequested, root.get(), &TRootForm::Break);

    root->Start();
    if (std::getenv("OSTREL_STARTUP_REPORT")) {
        // For the start-up benchmark: the moment the tray icon is up and the
        // event loop runs.
        QTimer::singleShot(0, []() { ReportTrayShown(); });
    }
    // Resumes and the network's return, for as long as the loop runs.
    TWakeWatch wake([] { return WakeJumpThreshold(CheckTime); }, [r = root.get()] { r->Woke(); });
    int rc = QApplication::exec();
    // However the loop ended, no watcher outlives the queue it posts to.
    root->EndPush();
    if (online->Tasks().Working) {
        // A worker still runs its task and may be waiting for a prompt that
        // will never run: end without freeing anything it points at (the
        // queue, the language file), once the root's destruction has cleared
        // the temporary folder. What it posts for the windows stays in the
        // event queue: no event loop runs after this point.
        root.reset();
        std::fflush(nullptr);
        std::_Exit(rc);
    }

    DestroyAllViewers();
    // The stopped picture loaders end by themselves within a second; none
    // may still be inside libcurl while the libraries go down.
    TLoadImgsThread::WaitForStoppedLoaders(std::chrono::seconds(2));
    feedback.reset();
    advert.reset();
    about.reset();
    password.reset();
    msgList.reset();
    online.reset();
    DestroyDialogs();
    configWindows.reset();
    root.reset();
    CloseLanguageFile();
    return rc;
}
