// The program ends while the worker waits for the password prompt: the
// prompt closes with the main loop, the worker gets "cancelled" and no
// further prompt, and nothing is left waiting on anything.
#include "app/RootForm.h"
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "online/OnlineForm.h"
#include "online/TaskHost.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

#include <atomic>
#include <memory>

class PromptAtExitTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void endingWhilePromptIsOpen_data() {
        QTest::addColumn<bool>("viaTrayClose");
        QTest::newRow("tray menu's close entry") << true;
        QTest::newRow("OSRBreak request") << false;
    }
    void endingWhilePromptIsOpen() {
        QFETCH(bool, viaTrayClose);
        TempDir dir;
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini", "\xEF\xBB\xBF[Main]\r\nChk=Check\r\n");
        InitAppPathsFor(dir.wide());
        EnsureUserDataDir();
        {
            TIniFileW ini(SettingsFileName());
            ini.WriteString(u"Main", u"ShowAdvert", u"0");
            ini.WriteString(u"Main", u"ShowFeedback", u"0");
            ini.WriteString(u"Accounts", u"1", u"x");
            ini.WriteString(u"Acnt1", u"AcntName", u"Home");
            ini.WriteString(u"Acnt1", u"Protocol", u"POP3");
        }
        OpenLanguageFile(DataDir + u"/language.ini");
        {
            auto root = std::make_unique<TRootForm>();
            CreateDialogs();
            auto online = std::make_unique<TOnlineForm>(*root);
            auto password = std::make_unique<TPasswordForm>();
            root->SetWindows(online.get(), nullptr, nullptr, nullptr);
            root->SetPasswordForm(password.get());

            std::atomic<bool> firstAnswer{true}, secondAnswer{true};
            online->Checks.POP3 = [&](TWorkerContext& ctx, int32_t p) {
                firstAnswer = ctx.Host->AskPasswordFor(p, 'P', ctx.Accounts[p]);
                // The task goes on after the prompt and needs another one.
                secondAnswer = ctx.Host->AskPasswordFor(p, 'S', ctx.Accounts[p]);
                return 0;
            };
            int shown = 0;
            QTimer poll;
            poll.setInterval(20);
            connect(&poll, &QTimer::timeout, &poll, [&] {
                if (!password->isVisible())
                    return;
                ++shown;
                if (viaTrayClose)
                    root->Close();
                else
                    root->Break();
            });
            poll.start();
            QTimer::singleShot(0, root.get(), [&] { root->n0000->trigger(); });
            // The program's main loop, ended by the close or the break.
            QApplication::exec();
            poll.stop();

            QCOMPARE(shown, 1);
            QVERIFY(!password->isVisible());
            // The worker is not stuck: served by the main thread, it ends.
            QTRY_VERIFY_WITH_TIMEOUT(!online->Tasks().Working, 10000);
            QVERIFY(!firstAnswer);
            QVERIFY(!secondAnswer);
            QVERIFY(!password->isVisible());
            QVERIFY(AccountTable.at(0).POPPass.empty());

            password.reset();
            online.reset();
            DestroyDialogs();
            root.reset();
        }
        CloseLanguageFile();
    }
};

QTEST_MAIN(PromptAtExitTest)
#include "PromptAtExitTest.moc"
