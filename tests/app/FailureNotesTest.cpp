// A failure's note shows, on a line under its text, the account and the
// reason in the words of the language file, and grows until every line of
// both shows; the tray's tooltip keeps every failed account with its reason
// until a check of that account succeeds. Every kind of failure, with the
// program's own language file.

#include "online/FailureNotes.h"
#include "app/RootForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "support/TestHelpers.h"
#include "ui/NotifyForm.h"
#include "ui/Placement.h"

#include "support/QtTestSupport.h"
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

// The program's real language file, settings with CheckTime 0, and accounts 3 and 4, named
// "Account 3" and "Account 4", with protocol "none". The numbers 3 and 4 are the ones the task
// events below use.
struct ProgramFolder {
    TempDir dir;
    ProgramFolder() {
        std::filesystem::create_directories(dir / "Data");
        std::filesystem::copy_file(SourcePath("data/language.ini"), dir / "Data" / "language.ini");
        InitAppPathsFor(dir.wide());
        std::filesystem::create_directories(dir / "UserData");
        TIniFileW ini(SettingsFileName());
        ini.WriteInteger(u"Main", u"CheckTime", 0);
        for (int n : {3, 4}) {
            const std::u16string key = Utf8ToWide(std::to_string(n));
            ini.WriteString(u"Accounts", key, u"x");
            ini.WriteString(u"Acnt" + key, u"AcntName", u"Account " + key);
            ini.WriteString(u"Acnt" + key, u"Protocol", u"none");
        }
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    ~ProgramFolder() { CloseLanguageFile(); }
};

// The note popups shown, newest last.
QList<TNotifyForm*> Notes() {
    // Only visible popups flagged IsNote count; new-mail popups are left out.
    QList<TNotifyForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TNotifyForm*>(w); f && f->isVisible() && f->IsNote)
            out.append(f);
    return out;
}

// processEvents lets the closes take effect before the next Notes() call.
void CloseNotes() {
    for (TNotifyForm* f : Notes())
        f->close();
    QCoreApplication::processEvents();
}

// Every line of the label fits inside the window: nothing cut at the top,
// the bottom or the sides.
bool Inside(const QLabel* label, const QWidget* window) {
    // Leaves 2 px free at the top and 3 px at the bottom: in a window 100 px high, the label may
    // reach down to row 97. The heightForWidth test catches wrapped text that needs more height
    // than the label got.
    const QRect r = label->geometry();
    return r.top() >= 2 && r.bottom() <= window->height() - 3 && r.left() >= 0 &&
           r.right() < window->width() && label->heightForWidth(label->width()) <= label->height();
}

// Every kind gets the same host, number and detail, so a reason text has a value for each
// placeholder it uses. The test then checks that no "%" is left over.
TFailure SampleOf(TFailureKind kind) {
    return TFailure{kind, "mail.example.org", 30, "detail"};
}

} // namespace

class FailureNotesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void everyReasonReachesTheNoteAndTheTooltip() {
        ProgramFolder folder;
        LoadAccounts();
        TRootForm root;
        // Walks every kind from 1 through Cancelled, one at a time.
        for (int k = 1; k <= static_cast<int>(TFailureKind::Cancelled); ++k) {
            const auto kind = static_cast<TFailureKind>(k);
            const TFailure failure = SampleOf(kind);
            const QString reason = QString::fromStdU16String(ReasonText(failure));
            // FailureKindName puts the failing kind into the message.
            QVERIFY2(!reason.isEmpty(), FailureKindName(kind));
            QVERIFY2(!reason.contains(QStringLiteral("%")), FailureKindName(kind));

            root.OnTaskEvent(TNote{FailureNote(kind, TFailedWork::Mail), 2, u"Account 3", failure});
            const QList<TNotifyForm*> notes = Notes();
            // Exactly one note is shown, because each pass closes its note at the end.
            QCOMPARE(notes.size(), 1);
            TNotifyForm* note = notes[0];
            QCOMPARE(note->ReasonLabel->text(), QStringLiteral("Account 3: ") + reason);
            QVERIFY(note->ReasonLabel->isVisible());
            QVERIFY2(Inside(note->TxtLabel, note), FailureKindName(kind));
            QVERIFY2(Inside(note->ReasonLabel, note), FailureKindName(kind));
            // The reason sits on its own line, starting no higher than the bottom of the text.
            QVERIFY(note->ReasonLabel->geometry().top() >= note->TxtLabel->geometry().bottom());
            CloseNotes();

            // A check that ends in failure puts the account and its reason into the tray's
            // tooltip.
            root.OnTaskEvent(TAccountChecked{3, u"Account 3", 0, failure});
            QVERIFY2(root.CoolTrayIcon->toolTip().contains(QStringLiteral("Account 3: ") + reason),
                     qPrintable(root.CoolTrayIcon->toolTip()));
        }
    }

    void aFailureStaysInTheTooltipUntilItsAccountSucceeds() {
        ProgramFolder folder;
        LoadAccounts();
        TRootForm root;
        // Account 3 fails, account 4 finds 2 new, and the check ends with 2. The tooltip shows the
        // count and only account 3's failure.
        root.OnTaskEvent(TAccountChecked{3, u"Account 3", 0, SampleOf(TFailureKind::LoginRefused)});
        root.OnTaskEvent(TAccountChecked{4, u"Account 4", 2, {}});
        root.OnTaskEvent(TCheckEnded{2});
        const QString tip = root.CoolTrayIcon->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("Last check at ")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral(": 2 new")), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("Account 3: the server refused the password")));
        QVERIFY(!tip.contains(QStringLiteral("Account 4:")));

        // A check of the other account does not clear it; its own success does.
        root.OnTaskEvent(TAccountChecked{4, u"Account 4", 0, {}});
        root.OnTaskEvent(TCheckEnded{0});
        QVERIFY(root.CoolTrayIcon->toolTip().contains(QStringLiteral("Account 3:")));
        // Only account 3's own success drops its line. The count shown is the latest
        // TCheckEnded's.
        root.OnTaskEvent(TAccountChecked{3, u"Account 3", 1, {}});
        root.OnTaskEvent(TCheckEnded{1});
        QVERIFY(!root.CoolTrayIcon->toolTip().contains(QStringLiteral("Account 3:")));
        QVERIFY(root.CoolTrayIcon->toolTip().contains(QStringLiteral(": 1 new")));
    }

    // A failed send stays in the tooltip through a successful check of the same account; only a
    // successful send removes it.
    void aReplyThatWasNotSentStaysInTheTooltipUntilOneIsSent() {
        ProgramFolder folder;
        LoadAccounts();
        TRootForm root;
        root.OnTaskEvent(
            TActionDone{TTaskKind::Send, 3, u"Account 3", SampleOf(TFailureKind::LoginRefused)});
        const QString line =
            QStringLiteral("Reply not sent \u2014 Account 3: the server refused the password");
        QVERIFY2(root.CoolTrayIcon->toolTip().contains(line),
                 qPrintable(root.CoolTrayIcon->toolTip()));
        root.OnTaskEvent(TAccountChecked{3, u"Account 3", 0, {}});
        root.OnTaskEvent(TCheckEnded{0});
        QVERIFY(root.CoolTrayIcon->toolTip().contains(line));
        root.OnTaskEvent(TActionDone{TTaskKind::Send, 3, u"Account 3", {}});
        QVERIFY(!root.CoolTrayIcon->toolTip().contains(QStringLiteral("Reply not sent")));
    }

    void aFourLineNoteIsNotCut() {
        ProgramFolder folder;
        NotifyHostStub host;
        // Note 28's text takes four lines or more in the note's narrow column.
        QPointer<TNotifyForm> plain = TNotifyForm::ShowNotePopup(nullptr, &host, 28, 2);
        // Forces a text that wraps past the note's usual height. The popup must grow beyond
        // BaseHeight rather than cut the text off.
        QVERIFY(plain->TxtLabel->heightForWidth(121) > 46);
        QVERIFY(Inside(plain->TxtLabel, plain));
        QVERIFY(plain->height() > TNotifyForm::BaseHeight);
        plain->close();
    }

    // A long reason in Cyrillic that wraps over several lines; both labels must still fit whole.
    void aLongAccountNameAndALongReasonAreShownWhole() {
        ProgramFolder folder;
        NotifyHostStub host;
        const QString reason = QStringLiteral(
            "Почтовый ящик отдела продаж (основной): сертификат сервера mail.example.org не "
            "является доверенным, подключение прервано");
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, 2, reason);
        QVERIFY(Inside(f->TxtLabel, f));
        QVERIFY(Inside(f->ReasonLabel, f));
        // The popup ends 3 pixels above the bottom of the work area, whatever
        // its height.
        const QRect area = WorkArea();
        // The popup's bottom row is 3 px above the work area's last row: with a work area from 0
        // that is 1080 px high, the bottom is 1076.
        QCOMPARE(f->geometry().bottom(), area.top() + area.height() - 1 - 3);
        f->close();
    }

private:
    // A host whose callbacks do nothing, so popups can be shown without a root window.
    struct NotifyHostStub : NotifyHost {
        void ShowMessages() override {}
        void StartBlinking() override {}
        void StopBlinking() override {}
    };
};

QTEST_MAIN(FailureNotesTest)
#include "FailureNotesTest.moc"
