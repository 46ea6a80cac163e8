// The quick reply from the real window through the real queue to the
// recording SMTP server: the password prompt for the outgoing server when
// none is stored, what arrives, and the note popup that tells how it went.
#include "app/RootForm.h"
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "core/SignatureFile.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ReplyPanel.h"
#include "reading/ViewMsgForm.h"
#include "reading/ViewerOpening.h"
#include "support/QtTestSupport.h"
#include "support/SmtpSink.h"
#include "support/TestHelpers.h"
#include "ui/Dialogs.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/NotifyForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {

// Types the password into the prompt once it is on screen and presses
// Enter, or with an empty text presses Escape.
class PromptAnswerer : public QObject {
public:
    PromptAnswerer(TPasswordForm& form, QString typed) : form_(form), typed_(std::move(typed)) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!form_.isVisible())
                return;
            ++answered;
            prompt = form_.TxtLabel->text();
            if (typed_.isEmpty()) {
                QTest::keyClick(form_.EditPass, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(form_.EditPass, typed_);
            QTest::keyClick(form_.EditPass, Qt::Key_Return);
        });
        timer_.start();
    }
    int answered = 0;
    QString prompt;

private:
    TPasswordForm& form_;
    QString typed_;
    QTimer timer_;
};

QList<TNotifyForm*> NotePopups() {
    QList<TNotifyForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TNotifyForm*>(w);
            popup && popup->IsNote && popup->isVisible())
            out.append(popup);
    return out;
}

} // namespace

class ReplyWiringTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TSmtpSink> sink;
    std::unique_ptr<ScopedCodePage> codePage;

private slots:
    void initTestCase() {
        codePage = std::make_unique<ScopedCodePage>("windows-1252");
        sink = std::make_unique<TSmtpSink>();
    }
    void cleanupTestCase() {
        sink.reset();
        codePage.reset();
    }
    void init() {
        FailOnUnexpectedWarnings();
        sink->Clear();
    }

    void replyGoesOutAndItsPopupSaysHow_data() {
        QTest::addColumn<QString>("sender");   // of the answered message
        QTest::addColumn<QString>("password"); // typed into the prompt
        QTest::addColumn<int>("note");         // 0: no popup
        QTest::addColumn<int>("symbol");
        QTest::addColumn<int>("arrived");
        QTest::newRow("sent after the prompt")
            << QStringLiteral("anna@example.org") << QStringLiteral("secret") << 22 << 3 << 1;
        QTest::newRow("recipient refused")
            << QStringLiteral("refuse@example.org") << QStringLiteral("secret") << 16 << 4 << 0;
        QTest::newRow("wrong password")
            << QStringLiteral("anna@example.org") << QStringLiteral("wrong") << 16 << 4 << 0;
        QTest::newRow("prompt cancelled: nothing sent, no popup")
            << QStringLiteral("anna@example.org") << QString() << 0 << 0 << 0;
    }
    void replyGoesOutAndItsPopupSaysHow() {
        QFETCH(QString, sender);
        QFETCH(QString, password);
        QFETCH(int, note);
        QFETCH(int, symbol);
        QFETCH(int, arrived);

        TempDir dir;
        InitAppPathsFor(dir.wide());
        EnsureUserDataDir();
        {
            TIniFileW ini(SettingsFileName());
            ini.WriteInteger(u"Main", u"CheckTime", 0);
        }
        OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
        {
            auto root = std::make_unique<TRootForm>();
            CreateDialogs();
            auto online = std::make_unique<TOnlineForm>(*root);
            auto prompt = std::make_unique<TPasswordForm>();
            root->SetWindows(online.get(), nullptr, nullptr, nullptr);
            root->SetPasswordForm(prompt.get());
            // The root empties the incoming store when it starts.
            std::filesystem::create_directories(dir / "UserData" / "Incoming");
            WriteFileBytes(std::filesystem::path(U8(MessageFileName(UserDataDir, 1))),
                           "From: Anna <" + sender.toStdString() +
                               ">\r\nSubject: Friday\r\nMessage-ID: <friday@example.org>\r\n"
                               "\r\nShall we?\r\n");
            QueueReadingTasks tasks(*online);
            TAcnt account;
            account.AcntNo = 1;
            account.AcntName = u"Home";
            account.FullName = u"Bob";
            account.Addr = u"bob@example.org";
            account.SMTPServer = u"127.0.0.1";
            account.SMTPPort = sink->PlainPort();
            account.SMTPAuth = true;
            account.SMTPUser = u"ann";
            AccountTable = {account};
            WriteSignatureLines(1, {u"Bob"});

            TMailMsg entry;
            entry.Number = 1;
            entry.Acnt = 1;
            QPointer<TViewMsgForm> viewer = new TViewMsgForm(tasks);
            viewer->SetSlot(RegisterViewer(viewer));
            viewer->ShowMail(entry);
            TypeText(viewer->ReplyPanel->ReplyWindow, QStringLiteral("Да, конечно."));
            PromptAnswerer answerer(*prompt, password);
            QTest::mouseClick(viewer->ReplyPanel->ReplyBtn, Qt::LeftButton, {}, QPoint(20, 20));
            QTRY_VERIFY_WITH_TIMEOUT(online->Tasks().Working, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!online->Tasks().Working, 30000);

            // The prompt of the outgoing server came up once, from the worker.
            QCOMPARE(answerer.answered, 1);
            QCOMPARE(answerer.prompt, LangText(QStringLiteral("Password"), QStringLiteral("SMTP")));
            const QList<TNotifyForm*> popups = NotePopups();
            if (note == 0) {
                QVERIFY(popups.isEmpty());
            } else {
                QCOMPARE(popups.size(), 1);
                QCOMPARE(popups[0]->TxtLabel->text(),
                         LangText(QStringLiteral("Dialogs"), QString::number(note) + "Txt"));
                QCOMPARE(popups[0]->Symbol, symbol);
            }
            const std::vector<TSinkMessage> messages = sink->Messages();
            QCOMPARE(int(messages.size()), arrived);
            if (arrived) {
                QCOMPARE(messages[0].user, std::string("ann"));
                QCOMPARE(messages[0].recipients, std::vector<std::string>{"anna@example.org"});
                const std::string& content = messages[0].content;
                QVERIFY(content.find("\r\nSubject: Re: Friday\r\n") != std::string::npos);
                QVERIFY(content.find("\r\nIn-Reply-To: <friday@example.org>\r\n") !=
                        std::string::npos);
                QVERIFY(
                    content.ends_with("\r\n\r\n\xD0\x94\xD0\xB0, \xD0\xBA\xD0\xBE\xD0\xBD"
                                      "\xD0\xB5\xD1\x87\xD0\xBD\xD0\xBE.\r\n\r\nBob\r\n\r\n\r\n"));
            }
            // The viewer stays as it was.
            QVERIFY(viewer);
            QCOMPARE(viewer->ReplyPanel->ReplyWindow->toPlainText(),
                     QStringLiteral("Да, конечно."));
            DestroyAllViewers();
            prompt.reset();
            online.reset();
            DestroyDialogs();
            root.reset();
        }
        AccountTable.clear();
        CloseLanguageFile();
    }
};

QTEST_MAIN(ReplyWiringTest)
#include "ReplyWiringTest.moc"
