// Every window in every language the program ships: each text a label, box
// or button shows is all there (on one line within its width, or wrapped
// within its height) and lies inside its window. With OSTREL_SHOTS_DIR set,
// a picture of each window is written there for a look.

#include "config/AddAccountForm.h"
#include "config/ConfigTestSupport.h"
#include "config/FeedDiscoveryForm.h"
#include "config/MailAccountForm.h"
#include "config/PasswordForm.h"
#include "config/RSSAccountForm.h"
#include "config/SettingsForm.h"
#include "online/IncomingStore.h"
#include "reading/MsgListForm.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "support/QtTestSupport.h"
#include "ui/AboutForm.h"
#include "ui/AdvertForm.h"
#include "ui/BigInformationForm.h"
#include "ui/FeedbackForm.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"
#include "ui/NotifyForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

class NoHost : public NotifyHost {
public:
    void ShowMessages() override {}
    void StartBlinking() override {}
    void StopBlinking() override {}
};

// The controls of `window` that show a text and are not hidden themselves,
// on any of its pages (a page not shown hides none of its controls).
QList<QWidget*> TextControls(QWidget* window) {
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isHidden())
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<TMyButton*>(w))
            found.append(w);
        else if (auto* label = qobject_cast<QLabel*>(w);
                 label && label->pixmap().isNull() && !label->text().isEmpty())
            found.append(w);
    }
    return found;
}

QString Name(QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Empty when the text of `w` is all shown; else what is cut.
QString Cut(QWidget* w) {
    if (auto* b = qobject_cast<TMyButton*>(w))
        return b->DisplayedText() == b->Caption() ? QString() : b->Caption();
    if (auto* box = qobject_cast<QAbstractButton*>(w)) {
        if (box->text().isEmpty())
            return {};
        return box->sizeHint().width() <= box->width() ? QString() : box->text();
    }
    auto* label = qobject_cast<QLabel*>(w);
    if (!label)
        return {};
    const QRect room = label->contentsRect();
    if (label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height() ? QString() : label->text();
    const QFontMetrics m = label->fontMetrics();
    int widest = 0;
    const QStringList lines = label->text().split(u'\n');
    for (const QString& line : lines)
        widest = std::max(widest, m.horizontalAdvance(line));
    if (widest > room.width() || m.height() * lines.size() > room.height() + 1)
        return label->text();
    return {};
}

// Where a control's text is painted, in its parent: a label's text as its
// alignment places it, any other control whole.
QRect Ink(QWidget* w) {
    auto* label = qobject_cast<QLabel*>(w);
    if (!label)
        return w->geometry();
    const QRect room = label->contentsRect();
    QSize used;
    if (label->wordWrap()) {
        used = QSize(room.width(),
                     label->heightForWidth(label->width()) - (label->height() - room.height()));
    } else {
        const QFontMetrics m = label->fontMetrics();
        const QStringList lines = label->text().split(u'\n');
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, m.horizontalAdvance(line));
        used = QSize(widest, m.height() * int(lines.size()));
    }
    const QRect inLabel = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                              used.boundedTo(room.size()), room);
    return inLabel.translated(label->pos());
}

// What is wrong with the windows looked at so far: a text control that cuts
// its text or lies outside its window.
QStringList problems;

// Looks at each text control of `window`.
void VerifyWindow(QWidget* window, const QString& what) {
    window->ensurePolished();
    const QList<QWidget*> controls = TextControls(window);
    if (controls.isEmpty())
        problems.append(what + QStringLiteral(": no text found"));
    for (QWidget* w : controls) {
        const QString cut = Cut(w);
        if (!cut.isEmpty())
            problems.append(QStringLiteral("%1: %2 cuts \"%3\"").arg(what, Name(w), cut));
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            problems.append(QStringLiteral("%1: %2 lies outside the window").arg(what, Name(w)));
    }
    // Texts that wrap must not run into their neighbours (the boxes of
    // labels may overlap, the texts in them must not).
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
                Ink(controls[i]).intersects(Ink(controls[j])))
                problems.append(QStringLiteral("%1: %2 and %3 overlap")
                                    .arg(what, Name(controls[i]), Name(controls[j])));
    // The entries of lists (the pages of the settings window).
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            const int needed = list->fontMetrics().horizontalAdvance(item->text()) +
                               (item->icon().isNull() ? 0 : list->iconSize().width() + 8);
            if (needed > list->viewport()->width() - 8)
                problems.append(
                    QStringLiteral("%1: list entry cuts \"%2\"").arg(what, item->text()));
        }
    }
    const QByteArray shots = qgetenv("OSTREL_SHOTS_DIR");
    if (!shots.isEmpty())
        window->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(shots), what));
}

// While it lives: runs `check` on the modal window `modal()` once it shows,
// then closes it. Seen() tells whether it showed.
class WhileModal {
public:
    WhileModal(std::function<QDialog*()> modal, std::function<void()> check) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, modal, check] {
            QDialog* d = modal();
            if (!d || !d->isVisible())
                return;
            timer_.stop();
            seen_ = true;
            check();
            d->reject();
        });
        timer_.start();
    }
    bool Seen() const { return seen_; }

private:
    QTimer timer_;
    bool seen_ = false;
};

} // namespace

class TranslatedWindowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFolder> folder;
    QString language;

    void OpenLanguage() {
        QFETCH(QString, file);
        language = file;
        OpenLanguageFile(Utf8ToWide(SourcePath("data/" + file.toStdString() + ".ini").string()));
    }
    QString What(const QString& window) const { return language + QLatin1Char('-') + window; }

private slots:
    void initTestCase() {
        WithoutSessionBus();
        folder = std::make_unique<ProgramFolder>(
            "[Main]\r\nCheckTime=0\r\n[Accounts]\r\n1=Work <anna@example.org>\r\n"
            "[Acnt1]\r\nAcntType=0\r\nAcntName=Work\r\nAddr=anna@example.org\r\n"
            "Protocol=POP3\r\nPOPServer=pop.example.org\r\nPOPUser=anna\r\n"
            "SMTPServer=smtp.example.org\r\nSMTPAuth=1\r\nSMTPUser=anna\r\n");
        OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
        CreateDialogs();
    }
    void cleanupTestCase() {
        DestroyDialogs();
        CloseLanguageFile();
        folder.reset();
    }
    void init() {
        FailOnUnexpectedWarnings();
        problems.clear();
    }
    void cleanup() { QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n'))); }

    void windows_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"language", "language.ru", "language.de"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void windows() {
        OpenLanguage();
        {
            QTimer timer;
            TSettingsForm form(&timer);
            VerifyWindow(&form, What("settings"));
        }
        {
            TMailAccountForm form;
            for (auto page :
                 {TMailAccountPage::Acnt, TMailAccountPage::POP, TMailAccountPage::SMTP}) {
                form.ShowPage(page);
                VerifyWindow(&form, What("mail-account-" + QString::number(int(page))));
            }
            form.TypeLabel->setText(QStringLiteral("IMAP"));
            form.RelabelProtocol();
            form.ShowPage(TMailAccountPage::POP);
            VerifyWindow(&form, What("mail-account-imap"));
        }
        {
            TRSSAccountForm form;
            VerifyWindow(&form, What("feed-account"));
        }
        {
            TAddAccountForm form;
            VerifyWindow(&form, What("wizard"));
        }
        {
            // The window that looks at a feed's address, in each of its states.
            TFeedDiscoveryForm form;
            // Shown, so its list has the room it shows entries in.
            form.show();
            form.ShowLooking(u"http://example.org/news/");
            VerifyWindow(&form, What("feed-find-looking"));
            TDiscoveryResult r;
            r.Address = "http://example.org/news/";
            r.Outcome = TDiscoveryOutcome::Links;
            r.Links = {{"http://example.org/news/rss.xml", "Example News", "application/rss+xml"}};
            form.ShowResult(r);
            VerifyWindow(&form, What("feed-find-one"));
            r.Links.push_back({"http://example.org/news/atom.xml", "Example News (Atom)",
                               "application/atom+xml"});
            r.Links.push_back({"http://example.org/news/feed.json", "", "application/feed+json"});
            form.ShowResult(r);
            VerifyWindow(&form, What("feed-find-many"));
            r.Links.clear();
            for (auto outcome : {TDiscoveryOutcome::Failed, TDiscoveryOutcome::NoLinks,
                                 TDiscoveryOutcome::NoFeed}) {
                r.Outcome = outcome;
                r.Failure =
                    outcome == TDiscoveryOutcome::Failed
                        ? TFailure{TFailureKind::CertificateNameMismatch, "example.org", 0, ""}
                        : TFailure{};
                form.ShowResult(r);
                VerifyWindow(&form, What("feed-find-" + form.State()));
            }
            // A feed a page named, fetched when taken: failed, and no feed.
            for (auto outcome : {TDiscoveryOutcome::Failed, TDiscoveryOutcome::NoLinks}) {
                r.Outcome = outcome;
                r.Failure = outcome == TDiscoveryOutcome::Failed
                                ? TFailure{TFailureKind::HttpStatus, "", 404, ""}
                                : TFailure{};
                form.ShowOfferResult("http://example.org/news/rss.xml", r);
                VerifyWindow(&form, What("feed-find-offer-" + form.State()));
            }
        }
        {
            TAboutForm about;
            VerifyWindow(&about, What("about"));
            TAdvertForm advert;
            VerifyWindow(&advert, What("advert"));
            TFeedbackForm feedback;
            VerifyWindow(&feedback, What("feedback"));
        }
        {
            NoTasks tasks;
            TMsgListForm list(tasks);
            VerifyWindow(&list, What("message-list"));
            // Every header row and the attachment list, for their labels.
            ForceIncomingDir(UserDataDir);
            WriteMessageFile(
                UserDataDir, 1,
                "From: Anna <anna@example.org>\r\nTo: bob@example.org\r\n"
                "Cc: carol@example.org\r\nOrganization: Example\r\nSubject: Plans\r\n"
                "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/plain\r\n\r\nHello\r\n--b\r\n"
                "Content-Type: application/pdf\r\n"
                "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n\r\n%PDF\r\n"
                "--b--\r\n");
            TMailMsg entry;
            entry.Number = 1;
            entry.Acnt = 1;
            auto* viewer = new TViewMsgForm(tasks);
            viewer->ImageLoaderOptions = nullptr;
            viewer->ShowMail(entry);
            QCOMPARE(viewer->VisibleRows(), 5);
            VerifyWindow(viewer, What("viewer"));
            delete viewer;
        }
        {
            NoHost host;
            QPointer<TNotifyForm> popup = TNotifyForm::ShowNewPopup(nullptr, &host, 128, 1);
            VerifyWindow(popup, What("popup-new"));
            delete popup;
            // Every note, alone and with an account's name and a reason.
            const QString reason = LangText("Reasons", "LoginRefused");
            for (int n : {3, 4, 5, 11, 16, 22, 28}) {
                for (bool withReason : {false, true}) {
                    popup = TNotifyForm::ShowNotePopup(
                        nullptr, &host, n, 2,
                        withReason ? QStringLiteral("Work mail: ") + reason : QString());
                    VerifyWindow(
                        popup,
                        What(QStringLiteral("note-%1%2").arg(n).arg(withReason ? "-reason" : "")));
                    delete popup;
                }
            }
        }
    }

    void dialogs_data() { windows_data(); }
    void dialogs() {
        OpenLanguage();
        // The dialogs are built at their first message: looked up only once
        // shown.
        const auto look = [&](const std::function<QDialog*()>& dialog, const QString& what,
                              const std::function<void()>& show) {
            WhileModal watch(dialog, [&] { VerifyWindow(dialog(), What(what)); });
            show();
            if (!watch.Seen())
                problems.append(What(what) + QStringLiteral(": not shown"));
        };
        for (int n : {1, 2, 3, 4, 5, 7, 9, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24})
            look([] { return InformationForm; }, "inform-" + QString::number(n),
                 [n] { Inform(n, 1, nullptr); });
        for (int n : {6, 8, 10})
            look([] { return ConfirmationForm; }, "ask-" + QString::number(n),
                 [n] { Ask(n, 2, nullptr); });
        for (int n : {25, 26, 27})
            look([] { return BigInformationForm; }, "inform-big-" + QString::number(n),
                 [n] { InformBig(n, 1, nullptr); });
        for (char kind : {'P', 'I', 'S'}) {
            TPasswordForm form;
            look([&form] { return static_cast<QDialog*>(&form); },
                 QStringLiteral("password-") + kind, [&] { form.AskPassword(0, kind); });
        }
    }
};

QTEST_MAIN(TranslatedWindowsTest)
#include "TranslatedWindowsTest.moc"
