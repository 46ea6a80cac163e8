// A feed's address is looked at before the feed editor or the wizard saves
// it, against the test HTTP server: a web page's feed is offered (or chosen
// among several), the lookup can be cancelled, and an address that fails is
// saved only when the user insists.
#include "config/FeedDiscoveryForm.h"
#include "config/AddAccountForm.h"
#include "config/RSSAccountForm.h"
#include "config/SettingsWindowRef.h"
#include "ui/MyButton.h"

#include "ConfigTestSupport.h"
#include "DiscoveryAnswer.h"
#include "support/FeedHttpServer.h"
#include "support/QtTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>

namespace {

const char* const Settings = "[Main]\r\nLastAcnt=4\r\n[Accounts]\r\n4=News\r\n"
                             "[Acnt4]\r\nAcntType=1\r\nAcntName=News\r\n"
                             "URL=http://127.0.0.1:9/old\r\nOnlyNew=1\r\n";

using Action = DiscoveryAnswer::Action;

// Counts the times a window is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

} // namespace

class FeedDiscoveryFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<FeedHttpServer> server;
    std::unique_ptr<ScopedEnv> noProxy;
    std::unique_ptr<ScopedEnv> noProxyUpper;

    QString Url(const char* path) const { return QString::fromStdString(server->Url(path)); }
    void Click(TMyButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

    // The feed editor on the stored feed: types `url` and presses OK; true
    // when it saved.
    bool EditorOK(TRSSAccountForm& form, const QString& url) {
        QTimer::singleShot(0, &form, [&form, url, this]() {
            form.EditURL->setText(url);
            Click(form.OKBtn);
            if (form.isVisible())
                form.reject();
        });
        return form.EditAccount(AccountTable.at(0));
    }
    // The wizard's feed page: a name, `url`, Finish; the new account's
    // number or 0.
    int WizardFinish(TAddAccountForm& w, const QString& url,
                     const std::function<void()>& after = {}) {
        QTimer::singleShot(0, &w, [&w, url, after]() {
            w.CheckRSS->setChecked(true);
            w.NextBtn0Click();
            w.EditRSSAcntName->setText(QStringLiteral("Blog"));
            w.EditURL->setText(url);
            w.FinishBtnR1Click();
            if (after)
                after();
            if (w.isVisible())
                w.CancelBtnClick();
        });
        return w.Execute();
    }

private slots:
    void initTestCase() {
        OpenConfigTestProgram();
        noProxy = std::make_unique<ScopedEnv>("no_proxy", "*");
        noProxyUpper = std::make_unique<ScopedEnv>("NO_PROXY", "*");
        server = std::make_unique<FeedHttpServer>(SourcePath("tests/fixtures/feeds"));
    }
    void cleanupTestCase() {
        server.reset();
        noProxyUpper.reset();
        noProxy.reset();
        CloseConfigTestProgram();
    }
    void init() {
        FailOnUnexpectedWarnings();
        folder = std::make_unique<ProgramFolder>(Settings);
    }
    void cleanup() {
        folder.reset();
        SetSettingsWindow(nullptr);
    }

    void editorSavesWhatTheAddressOffers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("saved");
        QTest::newRow("a feed is saved as typed")
            << "/feeds/atom.xml" << int(Action::Cancel) << 0 << QStringList() << "/feeds/atom.xml";
        QTest::newRow("the one feed of a page taken")
            << "/feeds/page-one.html" << int(Action::Use) << 0 << QStringList{"FoundOne"}
            << "/feeds/rss2.xml";
        QTest::newRow("one of several chosen")
            << "/feeds/page-several.html" << int(Action::Use) << 2 << QStringList{"FoundMany"}
            << "/feeds/jsonfeed11.json";
        QTest::newRow("relative to where a redirection led")
            << "/redirect/1/page-relative.html" << int(Action::Use) << 0 << QStringList{"FoundMany"}
            << "/feeds/atom.xml";
    }
    void editorSavesWhatTheAddressOffers() {
        QFETCH(QString, typed);
        QFETCH(int, action);
        QFETCH(int, row);
        QFETCH(QStringList, states);
        QFETCH(QString, saved);
        TRSSAccountForm form;
        DiscoveryAnswer answer(form.Discovery, Action(action), row);
        QVERIFY(EditorOK(form, Url(typed.toLatin1().constData())));
        QCOMPARE(answer.states, states);
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL),
                 Url(saved.toLatin1().constData()));
        QCOMPARE(form.EditURL->text(), Url(saved.toLatin1().constData()));
    }

    void editorAddressWithoutSchemeKeptAsTyped() {
        TRSSAccountForm form;
        DiscoveryAnswer answer(form.Discovery, Action::Cancel);
        const QString bare = QStringLiteral("127.0.0.1:%1/feeds/rss2.xml").arg(server->Port());
        QVERIFY(EditorOK(form, bare));
        QVERIFY(answer.states.isEmpty());
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL), bare);
    }

    void editorOfferDeclinedSavesNothing() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        TRSSAccountForm form;
        DiscoveryAnswer answer(form.Discovery, Action::Cancel);
        QTimer::singleShot(0, &form, [&]() {
            form.EditURL->setText(Url("/feeds/page-several.html"));
            Click(form.OKBtn);
            QVERIFY(form.isVisible());
            QCOMPARE(form.focusWidget(), form.EditURL);
            QCOMPARE(form.EditURL->text(), Url("/feeds/page-several.html"));
            form.reject();
        });
        QVERIFY(!form.EditAccount(AccountTable.at(0)));
        QCOMPARE(answer.states, QStringList{"FoundMany"});
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
    }

    // Cancel while the server keeps the answer back: the editor is back
    // with nothing saved, and a later lookup works.
    void editorCancelWhileLooking() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        TRSSAccountForm form;
        bool savedLater = false;
        QTimer::singleShot(0, &form, [&]() {
            {
                DiscoveryAnswer answer(form.Discovery, Action::CancelWhileLooking);
                form.EditURL->setText(Url("/slow/20"));
                Click(form.OKBtn);
                QCOMPARE(answer.states, QStringList{"Looking"});
            }
            QVERIFY(form.isVisible());
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            form.EditURL->setText(Url("/feeds/rss2.xml"));
            Click(form.OKBtn);
            savedLater = !form.isVisible();
        });
        QVERIFY(form.EditAccount(AccountTable.at(0)));
        QVERIFY(savedLater);
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL), Url("/feeds/rss2.xml"));
    }

    void editorFailureThenInsist_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("HTTP error") << "/status/404"
                                    << "Failed"
                                    << "HTTP status 404";
        QTest::newRow("page without feeds") << "/feeds/page-none.html"
                                            << "NoLinks" << QString();
        QTest::newRow("neither feed nor page") << "/feeds/page-text.txt"
                                               << "NoFeed" << QString();
    }
    void editorFailureThenInsist() {
        QFETCH(QString, path);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        const QString url = Url(path.toLatin1().constData());
        TRSSAccountForm form;
        QStringList states;
        QStringList reasons;
        QTimer::singleShot(0, &form, [&]() {
            form.EditURL->setText(url);
            {
                DiscoveryAnswer back(form.Discovery, Action::Cancel);
                Click(form.OKBtn);
                states << back.states;
                reasons << back.reasons;
            }
            QVERIFY(form.isVisible());
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            {
                DiscoveryAnswer insist(form.Discovery, Action::Save);
                Click(form.OKBtn);
                states << insist.states;
            }
        });
        QVERIFY(form.EditAccount(AccountTable.at(0)));
        QCOMPARE(states, QStringList({state, state}));
        QCOMPARE(reasons, QStringList{reason});
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL), url);
    }

    // Only a changed address is fetched: a new name alone saves at once,
    // even for an address that can't be reached.
    void editorUnchangedAddressNotLookedAt() {
        TRSSAccountForm form;
        DiscoveryAnswer answer(form.Discovery, Action::CancelWhileLooking);
        QTimer::singleShot(0, &form, [&]() {
            form.EditAcntName->setText(QStringLiteral("Renamed"));
            Click(form.OKBtn);
        });
        QVERIFY(form.EditAccount(AccountTable.at(0)));
        QVERIFY(answer.states.isEmpty());
        QCOMPARE(AccountTable.at(0).AcntName, u"Renamed");
        QCOMPARE(AccountTable.at(0).URL, u"http://127.0.0.1:9/old");
    }

    // The window comes up only for what needs it: not at all for a feed that
    // answers before the looking texts are due, straight with the offer for
    // a page that answers as quickly, and looking for a slow answer.
    void windowShownOnlyWhenTheLookupNeedsIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QStringList>("shownStates");
        QTest::addColumn<QString>("saved");
        // A delay no loopback answer takes, so the quick rows don't hang on the
        // machine's load.
        const int never = 60000;
        QTest::newRow("a quick feed: no window")
            << "/feeds/atom.xml" << never << QStringList() << "/feeds/atom.xml";
        QTest::newRow("a quick page: its feed at once")
            << "/feeds/page-one.html" << never << QStringList{"FoundOne"} << "/feeds/rss2.xml";
        QTest::newRow("a slow feed: looking")
            << "/slow/2" << 100 << QStringList{"Looking"} << "/slow/2";
    }
    void windowShownOnlyWhenTheLookupNeedsIt() {
        QFETCH(QString, typed);
        QFETCH(int, delay);
        QFETCH(QStringList, shownStates);
        QFETCH(QString, saved);
        TRSSAccountForm form;
        form.Discovery->LookingDelayMs = delay;
        ShowCounter counter(form.Discovery);
        QStringList seen;
        bool used = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TFeedDiscoveryForm* d = form.Discovery;
            if (!d->isVisible() || used)
                return;
            if (seen.isEmpty() || seen.back() != d->State())
                seen.append(d->State());
            if (d->State() == u"FoundOne") {
                used = true;
                Click(d->UseBtn);
            }
        });
        watch.start();
        QVERIFY(EditorOK(form, Url(typed.toLatin1().constData())));
        QCOMPARE(seen, shownStates);
        QCOMPARE(counter.shows, shownStates.isEmpty() ? 0 : 1);
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL),
                 Url(saved.toLatin1().constData()));
    }

    // A feed a web page names is fetched before it is saved: one that fails
    // or answers as no feed shows why, and is saved only when the user
    // insists; going back saves nothing.
    void offeredFeedSavedOnlyWhenItAnswersAsAFeed_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("offered");
        QTest::newRow("the feed answers") << 3 << QString() << QString() << "/feeds/rss2.xml";
        QTest::newRow("the feed is gone") << 0 << "Failed"
                                          << "HTTP status 404"
                                          << "/feeds/missing.xml";
        QTest::newRow("plain text") << 1 << "OfferNoFeed" << QString() << "/feeds/page-text.txt";
        QTest::newRow("a web page") << 2 << "OfferNoFeed" << QString() << "/feeds/page-none.html";
    }
    void offeredFeedSavedOnlyWhenItAnswersAsAFeed() {
        QFETCH(int, row);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        QFETCH(QString, offered);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        TRSSAccountForm form;
        QStringList states;
        QStringList reasons;
        QTimer::singleShot(0, &form, [&]() {
            form.EditURL->setText(Url("/feeds/page-broken.html"));
            {
                DiscoveryAnswer back(form.Discovery, Action::UseThenCancel, row);
                Click(form.OKBtn);
                states << back.states;
                reasons << back.reasons;
            }
            if (!form.isVisible())
                return;
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            DiscoveryAnswer insist(form.Discovery, Action::Use, row);
            Click(form.OKBtn);
            states << insist.states;
        });
        QVERIFY(form.EditAccount(AccountTable.at(0)));
        if (state.isEmpty()) {
            QCOMPARE(states, QStringList{"FoundMany"});
        } else {
            QCOMPARE(states, QStringList({"FoundMany", state, "FoundMany", state}));
            QCOMPARE(reasons, QStringList({QString(), reason}));
        }
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).URL),
                 Url(offered.toLatin1().constData()));
    }

    void wizardTakesTheOfferedFeed() {
        TAddAccountForm w;
        DiscoveryAnswer answer(w.Discovery, Action::Use);
        QCOMPARE(WizardFinish(w, Url("/feeds/page-one.html")), 5);
        QCOMPARE(answer.states, QStringList{"FoundOne"});
        QCOMPARE(QString::fromStdU16String(AccountTable.back().URL), Url("/feeds/rss2.xml"));
        QCOMPARE(AccountTable.back().AcntName, u"Blog");
    }

    void wizardChoosesAmongSeveral() {
        TAddAccountForm w;
        DiscoveryAnswer answer(w.Discovery, Action::Use, 3);
        QCOMPARE(WizardFinish(w, Url("/feeds/page-several.html")), 5);
        QCOMPARE(answer.states, QStringList{"FoundMany"});
        QCOMPARE(QString::fromStdU16String(AccountTable.back().URL), Url("/feeds/jsonfeed1.json"));
    }

    void wizardCancelWhileLookingStaysOnThePage() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        TAddAccountForm w;
        DiscoveryAnswer answer(w.Discovery, Action::CancelWhileLooking);
        QCOMPARE(WizardFinish(w, Url("/slow/20"),
                              [&w] {
                                  QVERIFY(w.isVisible());
                                  QCOMPARE(w.Steps->currentWidget(), w.StepR1);
                                  QCOMPARE(w.Steps->currentWidget()->focusWidget(), w.EditURL);
                              }),
                 0);
        QCOMPARE(answer.states, QStringList{"Looking"});
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
    }

    void wizardFailureThenInsist() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        TAddAccountForm w;
        auto back = std::make_unique<DiscoveryAnswer>(w.Discovery, Action::Cancel);
        QStringList states;
        QStringList reasons;
        const int made = WizardFinish(w, Url("/status/500"), [&] {
            states << back->states;
            reasons << back->reasons;
            back.reset();
            QVERIFY(w.isVisible());
            QCOMPARE(w.Steps->currentWidget(), w.StepR1);
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            DiscoveryAnswer insist(w.Discovery, Action::Save);
            w.FinishBtnR1Click();
            states << insist.states;
        });
        QCOMPARE(made, 5);
        QCOMPARE(states, QStringList({"Failed", "Failed"}));
        QCOMPARE(reasons, QStringList{"HTTP status 500"});
        QCOMPARE(QString::fromStdU16String(AccountTable.back().URL), Url("/status/500"));
    }
};

QTEST_MAIN(FeedDiscoveryFormTest)
#include "FeedDiscoveryFormTest.moc"
