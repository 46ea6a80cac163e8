// The message list window: its layout, the store it reads and empties,
// opening and deleting, its keys, and how its rows are painted.

#include "reading/MsgListForm.h"
#include "MsgListTestSupport.h"
#include "core/LanguageFile.h"
#include "online/UnlistedRecords.h"
#include "reading/MsgListDelegate.h"
#include "ui/CaptionLabel.h"
#include "ui/ConfirmationForm.h"
#include "ui/DialogIcons.h"
#include "ui/Dialogs.h"
#include "ui/MyButton.h"

#include "support/QtTestSupport.h"
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// The accounts are listed out of number order (2, 1, 4), yet the rows put Home (1) before Work
// (2), so the grouping follows account numbers and not this list.
const TAcnts Accounts = {MailAccount(2, u"Work", u"me@work.example"),
                         MailAccount(1, u"Home", u"me@home.example"), FeedAccount(4, u"News")};

// While it lives: answers every question of the confirmation dialog, and
// records the text and icon each one showed.
class QuestionAnswerer {
public:
    // A timer polls every 5 ms, so the answer comes from the event loop while the code under test
    // shows the dialog. Ticks that find no visible dialog record nothing.
    explicit QuestionAnswerer(bool yes) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, yes] {
            if (!ConfirmationForm->isVisible())
                return;
            texts.append(ConfirmationForm->Txt->text());
            // The icon is kept as an image so a test can compare it pixel for pixel with a shared
            // dialog icon.
            icons.append(ConfirmationForm->Icon()->pixmap().toImage());
            if (yes)
                ConfirmationForm->accept();
            else
                ConfirmationForm->reject();
        });
        timer_.start();
    }
    QStringList texts;
    QList<QImage> icons;

private:
    QTimer timer_;
};

// Paints through the list's own delegate and counts the rows painted.
class CountingDelegate : public QAbstractItemDelegate {
public:
    // Only a reference is held, so the inner delegate must outlive this one. paintsOnlyVisibleRows
    // puts the list's own delegate back before the counting one goes out of scope.
    explicit CountingDelegate(const QAbstractItemDelegate& inner) : inner_(inner) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        ++painted;
        inner_.paint(p, o, i);
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        return inner_.sizeHint(o, i);
    }
    // Mutable because paint is const; it counts every call, not distinct rows.
    mutable int painted = 0;

private:
    const QAbstractItemDelegate& inner_;
};

QString Subject(const TMailMsg& m) {
    return QString::fromStdU16String(m.Subj);
}

} // namespace

class MsgListFormTest : public QObject {
    Q_OBJECT
    TempDir languageDir;
    // Held by pointer so init can rebuild both the store and the form each test, and the creation
    // tests can destroy the form and make a new one around a filled store.
    std::unique_ptr<StoreFolder> store;
    RecordingTasks tasks;
    std::unique_ptr<TMsgListForm> form;
    QStringList opened;

    // The store of every test: Work (2) has two messages, Home (1) one,
    // News (4) two feed items, the second with its message file.
    void FillStore() {
        store->Append(MailRecord(2, u"work one"));
        store->Append(MailRecord(1, u"home one"));
        store->Append(FeedRecord(4, u"feed without file"));
        store->Append(MailRecord(2, u"work two"));
        store->WriteMessage(store->Append(FeedRecord(4, u"feed with file")));
    }
    // Rows: 0 [Home] 1 home one 2 [Work] 3 work two 4 work one 5 [News]
    //       6 feed with file 7 feed without file
    QString RowSubject(int row) const {
        // Maps the view row to its tag, then to an entry; EntryOf gives null for a header tag,
        // which shows as "[header]".
        const TMailMsg* m = form->Rows().EntryOf(form->Rows().Rows()[static_cast<size_t>(row)]);
        return m ? Subject(*m) : QStringLiteral("[header]");
    }
    void SelectOnly(int row) {
        form->MsgsList->clearSelection();
        // setCurrentIndex makes the row current and, with this list's extended row selection, also
        // selects it. opening() deselects it afterwards when it needs a row that is focused but
        // not selected.
        form->MsgsList->setCurrentIndex(form->MsgsList->model()->index(row, 0));
    }

private slots:
    void initTestCase() {
        // The language file supplies the window title, the Yes and No buttons, and the delete
        // dialog's caption and text that windowLook and deleteAsksAndQueuesMail expect.
        WriteFileBytes(languageDir / "language.ini",
                       "\xEF\xBB\xBF[MsgList]\r\nTitle=New messages\r\n"
                       "[Buttons]\r\nYes=Yes\r\nNo=No\r\n"
                       "[Dialogs]\r\n6Capt=Delete messages\r\n6Txt=Delete them?\r\n");
        OpenLanguageFile(languageDir.wide() + u"/language.ini");
        // The dialogs are created once for all tests. cleanupTestCase destroys them before closing
        // the language file, the reverse of this order.
        CreateDialogs();
    }
    void cleanupTestCase() {
        DestroyDialogs();
        CloseLanguageFile();
    }
    void init() {
        FailOnUnexpectedWarnings();
        store = std::make_unique<StoreFolder>(Accounts);
        // A fresh RecordingTasks per test, so deletions queued by one test never show in the next.
        tasks = RecordingTasks();
        form = std::make_unique<TMsgListForm>(tasks);
        opened.clear();
        // The viewer is replaced by a recorder, so opening a message only appends its subject to
        // opened.
        form->OpenViewer = [this](const TMailMsg& entry) { opened.append(Subject(entry)); };
    }
    void cleanup() {
        form.reset();
        store.reset();
    }

    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Decor1") << "Decor1" << QRect(0, 0, 584, 86);
        // Capt has no object name to look up, so an empty name makes layout() ask the form for it
        // directly.
        QTest::newRow("Capt") << "" << QRect(0, 0, 584, 24);
        QTest::newRow("CloseBtn") << "CloseBtn" << QRect(561, 6, 12, 13);
        QTest::newRow("GetMsgBtn") << "GetMsgBtn" << QRect(30, 28, 46, 47);
        QTest::newRow("DelMsgBtn") << "DelMsgBtn" << QRect(508, 28, 46, 47);
        QTest::newRow("Decor2") << "Decor2" << QRect(0, 86, 24, 267);
        QTest::newRow("Decor3") << "Decor3" << QRect(560, 86, 24, 267);
        QTest::newRow("Decor4") << "Decor4" << QRect(0, 353, 584, 50);
        // The list fills the gap between the decors: x runs from 24 to 560, which is 536 wide, and
        // y runs from 86 to 353, which is 267 high. Decor4 starts at y 353, where the list ends.
        QTest::newRow("MsgsList") << "MsgsList" << QRect(24, 86, 536, 267);
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QCOMPARE(form->size(), QSize(584, 403));
        QWidget* w = name.isEmpty() ? form->Capt() : form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), geometry);
    }

    void windowLook() {
        QCOMPARE(form->windowTitle(), QStringLiteral("New messages"));
        QCOMPARE(form->Capt()->text(), QStringLiteral("      New messages"));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form->windowType(), Qt::Window); // a task-bar button of its own
        QCOMPARE(form->palette().color(QPalette::Window), QColor(235, 235, 235));
        QTableView* list = form->MsgsList;
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        QVERIFY(list->showGrid());
        QVERIFY(!list->horizontalHeader()->isVisible() && list->horizontalHeader()->isHidden());
        QVERIFY(list->verticalHeader()->isHidden());
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Before any rows are shown, the column keeps its starting width; it tracks the list only
        // after ShowMessages.
        QCOMPARE(list->columnWidth(0), 532);
        FillStore();
        form->ShowMessages();
        QVERIFY(form->isVisible());
        QCOMPARE(list->rowHeight(0), 48);
        // The column follows the list's width, leaving room for a scroll bar.
        QTRY_COMPARE(list->columnWidth(0), 536 - 23);
        list->resize(500, 267);
        // After a plain resize the width is checked at once, with no waiting.
        QCOMPARE(list->columnWidth(0), 500 - 23);
    }

    // Whatever the store held before the window existed, once listed,
    // belongs to no list.
    void creationEmptiesTheStore() {
        // The form is destroyed first, so the store is filled while no window exists.
        form.reset();
        FillStore();
        // Marks every record up to number 1000 as listed, which lets the new form's creation
        // delete them.
        MarkListedUpTo(UserDataDir, 1000);
        // A subfolder of Incoming must survive. 5.msg is the file WriteMessage wrote for the fifth
        // record of FillStore.
        std::filesystem::create_directories(store->Incoming() / "kept");
        form = std::make_unique<TMsgListForm>(tasks);
        QVERIFY(!std::filesystem::exists(store->Headers()));
        QVERIFY(!std::filesystem::exists(store->Incoming() / "5.msg"));
        QVERIFY(std::filesystem::exists(store->Incoming() / "kept"));
        form->ShowMessages();
        QCOMPARE(form->MsgsList->model()->rowCount(), 0);
    }

    // Records a killed run stored and never listed are marked seen already:
    // they stay for the root to announce.
    void creationKeepsRecordsNoListShowed() {
        form.reset();
        FillStore();
        form = std::make_unique<TMsgListForm>(tasks);
        QVERIFY(std::filesystem::exists(store->Headers()));
        form->ShowMessages();
        QVERIFY(form->MsgsList->model()->rowCount() > 0);
        // Listing the kept records leaves none unlisted.
        QCOMPARE(FindUnlistedRecords(UserDataDir).Count, 0);
    }

    void rowsAsShown() {
        FillStore();
        form->ShowMessages();
        QStringList rows;
        for (int r = 0; r < form->MsgsList->model()->rowCount(); ++r)
            rows << RowSubject(r);
        // Within each account the newest comes first: "work two" was appended after "work one".
        QCOMPARE(rows, (QStringList{"[header]", "home one", "[header]", "work two", "work one",
                                    "[header]", "feed with file", "feed without file"}));
        const TMsgListDelegate& d = form->Delegate();
        // A mail account's header reads "name <address>"; a feed account's header shows only its
        // name.
        QCOMPARE(d.LayoutHeaderRow(form->Rows().Rows()[0]).Text,
                 QStringLiteral("Home <me@home.example>"));
        QCOMPARE(d.LayoutHeaderRow(form->Rows().Rows()[2]).Text,
                 QStringLiteral("Work <me@work.example>"));
        QCOMPARE(d.LayoutHeaderRow(form->Rows().Rows()[5]).Text, QStringLiteral("News"));
        QCOMPARE(d.LayoutHeaderRow(form->Rows().Rows()[0]).At, QPoint(16, 10));
        QCOMPARE(d.LayoutHeaderRow(form->Rows().Rows()[0]).Font.pixelSize(), 21);
        QVERIFY(d.LayoutHeaderRow(form->Rows().Rows()[0]).Font.bold());
        // A header of a position the table no longer has shows no text.
        QVERIFY(d.LayoutHeaderRow(AccountRowBase + 3).Text.isEmpty());
    }

    // Where each text of a message row goes, and that a subject too long for
    // the row ends in "..." before the date.
    void messageRowTexts() {
        const TMsgListDelegate& d = form->Delegate();
        // An account-4 feed record with a subject and preview long enough to be cut, marked not
        // fetched, so the feed picture is chosen.
        TMailMsg m = FeedRecord(
            4, QString(QStringLiteral("A very long subject ")).repeated(12).toStdU16String());
        m.BodyPreview = QString(QStringLiteral("preview text ")).repeated(20).toStdU16String();
        m.NotDownloaded = true;
        const int width = 513;
        const TMessageRowLayout l = d.LayoutMessageRow(m, width);
        QCOMPARE(l.Date.Text, QStringLiteral("15.12.2026 09:30:00"));
        // The date and the size both end 4 px before the row's right edge.
        QCOMPARE(l.Date.At.x() + l.Date.Width, width - 4);
        QCOMPARE(l.Date.At.y(), 2);
        QCOMPARE(l.Size.Text, QStringLiteral("12 KB"));
        QCOMPARE(l.Size.At.x() + l.Size.Width, width - 4);
        QCOMPARE(l.Size.At.y(), 31);
        QCOMPARE(l.Subj.At, QPoint(48, 2));
        QVERIFY(l.Subj.Font.bold() && l.Subj.Font.pixelSize() == 11);
        QVERIFY(l.Subj.Text.endsWith(QStringLiteral("...")));
        // The subject's limit is the date's left edge: its width plus 56 stays within it, the same
        // margin that ShortenedText keeps.
        QVERIFY(l.Subj.Width + 56 <= l.Date.At.x());
        QVERIFY(l.Subj.At.x() + l.Subj.Width < l.Date.At.x());
        QCOMPARE(l.From.Text, QStringLiteral("The Channel"));
        QCOMPARE(l.From.At, QPoint(48, 17));
        QCOMPARE(l.From.Font.pixelSize(), 9);
        QCOMPARE(l.BodyPreview.At, QPoint(48, 31));
        QVERIFY(l.BodyPreview.Font.italic());
        QVERIFY(l.BodyPreview.Text.endsWith(QStringLiteral("...")));
        // The preview's limit is the row width less 68, with the same margin of 56.
        QVERIFY(l.BodyPreview.Width + 56 <= width - 68);
        // Picture 2 is the one MessageImageIndex gives a feed item that hasn't been fetched.
        QCOMPARE(l.Image, 2);
        QCOMPARE(l.ImageAt, QPoint(8, 1));

        const TMailMsg shortOne = MailRecord(1, u"short");
        // A subject that fits is kept whole, with no dots.
        QCOMPARE(d.LayoutMessageRow(shortOne, width).Subj.Text, QStringLiteral("short"));
    }

    // Two checks between two openings: the second opening adds only the new
    // records, and a fetched message stays fetched.
    void secondOpeningAddsOnlyNewRecords() {
        store->Append(MailRecord(1, u"first"));
        store->Append(MailRecord(1, u"second"));
        form->ShowMessages();
        // MarkDownloaded takes a record number: 1 is "first", while 77 matches no entry.
        form->MarkDownloaded(1);
        form->MarkDownloaded(77); // no such entry: nothing changes
        store->Append(MailRecord(1, u"third"));
        form->ShowMessages();
        const TMailMsgs& m = form->Rows().Messages();
        // Three entries: the second ShowMessages added only "third", and "first" kept its fetched
        // state.
        QCOMPARE(m.size(), size_t(3));
        QCOMPARE(Subject(m[2]), QStringLiteral("third"));
        QVERIFY(!m[0].NotDownloaded);
        QVERIFY(m[1].NotDownloaded && m[2].NotDownloaded);
        // Newest first: third, second, first (fetched: the open envelope).
        QCOMPARE(RowSubject(3), QStringLiteral("first"));
        const TMsgListDelegate& d = form->Delegate();
        // Picture 1 is a fetched mail and picture 0 a mail not fetched.
        QCOMPARE(d.LayoutMessageRow(m[0], 513).Image, 1);
        QCOMPARE(d.LayoutMessageRow(m[1], 513).Image, 0);
    }

    void reopenListsOnlyNewer_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close() at exit") << "close";
        // The store must be emptied even when the window was already hidden before close().
        QTest::newRow("close() while hidden") << "hidden";
    }
    // Closing empties the store; the next opening lists only what came after.
    void reopenListsOnlyNewer() {
        QFETCH(QString, how);
        FillStore();
        form->ShowMessages();
        if (how == QLatin1String("button"))
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(form->MsgsList, Qt::Key_Escape);
        else if (how == QLatin1String("hidden")) {
            form->hide();
            form->close();
        } else
            form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(form->Rows().Messages().empty());
        QCOMPARE(form->MsgsList->model()->rowCount(), 0);
        QVERIFY(!std::filesystem::exists(store->Headers()));
        QVERIFY(!std::filesystem::exists(store->Incoming() / "5.msg"));
        // The new record gets number 1, so the numbering restarted with the deleted index.
        QCOMPARE(store->Append(MailRecord(1, u"later")), 1);
        form->ShowMessages();
        QCOMPARE(form->Rows().Messages().size(), size_t(1));
        // Row 1, because row 0 is Home's header.
        QCOMPARE(RowSubject(1), QStringLiteral("later"));
    }

    void opening_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mail") << 3 << true << "work two";
        // A header row, a row with focus but no selection, and a feed item whose file is missing
        // each open nothing.
        QTest::newRow("header row") << 2 << true << "";
        QTest::newRow("focused, not selected") << 3 << false << "";
        QTest::newRow("feed item with its file") << 6 << true << "feed with file";
        QTest::newRow("feed item without its file") << 7 << true << "";
    }
    // Double click, Enter and the open button act alike on the focused row.
    void opening() {
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(QString, expected);
        FillStore();
        form->ShowMessages();
        const QModelIndex index = form->MsgsList->model()->index(row, 0);
        // All three ways are tried in turn on the same row, with opened cleared before each.
        for (const char* how : {"double click", "Enter", "button"}) {
            opened.clear();
            SelectOnly(row);
            if (!selected)
                form->MsgsList->selectionModel()->select(index, QItemSelectionModel::Deselect);
            QCOMPARE(form->MsgsList->currentIndex().row(), row);
            if (QByteArray(how) == "double click") {
                if (!selected)
                    continue; // the click itself would select the row
                const QPoint at = form->MsgsList->visualRect(index).center();
                // A double click begins with a click; QTest sends only its second half.
                QTest::mouseClick(form->MsgsList->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(form->MsgsList->viewport(), Qt::LeftButton, {}, at);
            } else if (QByteArray(how) == "Enter") {
                QTest::keyClick(form->MsgsList, Qt::Key_Return);
            } else {
                // GetMsgBtn is the open button; (20, 20) lies inside its 46 by 47 area.
                QTest::mouseClick(form->GetMsgBtn, Qt::LeftButton, {}, QPoint(20, 20));
            }
            QCOMPARE(opened, expected.isEmpty() ? QStringList() : QStringList{expected});
        }
        // Opening a message leaves the list window shown.
        QVERIFY(form->isVisible());
    }

    // Every selected mail row in row order, after message 6 as a warning;
    // header rows and feed items are left out.
    void deleteAsksAndQueuesMail() {
        FillStore();
        form->ShowMessages();
        // selectAll picks all eight rows, header rows and feed items included.
        form->MsgsList->selectAll();
        {
            // The answerer that says no lives only in this block, so its timer has stopped before
            // the second one starts.
            QuestionAnswerer answer(false);
            QTest::mouseClick(form->DelMsgBtn, Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(answer.texts, QStringList{"Delete them?"});
        }
        QVERIFY(tasks.deletes.empty());
        QuestionAnswerer answer(true);
        // Called directly rather than through a click; the same question must still be asked once.
        form->DelMsgBtnClick();
        QCOMPARE(answer.texts.size(), 1);
        QCOMPARE(answer.icons[0],
                 SharedDialogIcon(ConfirmationIconIndex(2)).toImage()); // a warning
        QCOMPARE(tasks.deletes.size(), size_t(1));
        QStringList queued;
        for (const TMailMsg& m : tasks.deletes[0])
            queued << Subject(m);
        // In row order: Home's mail, then Work's newest first; neither feed item is queued.
        QCOMPARE(queued, (QStringList{"home one", "work two", "work one"}));
        QCOMPARE(tasks.deletes[0][0].UID, std::u16string(u"uid-home one"));
        // The rows stay as they are.
        QCOMPARE(form->MsgsList->model()->rowCount(), 8);
    }

    void deleteWithoutMailAsksNothing_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("feed items") << QList<int>{6, 7};
        QTest::newRow("header rows") << QList<int>{0, 2, 5};
        QTest::newRow("nothing") << QList<int>{};
    }
    void deleteWithoutMailAsksNothing() {
        QFETCH(QList<int>, rows);
        FillStore();
        form->ShowMessages();
        form->MsgsList->clearSelection();
        for (int r : rows)
            form->MsgsList->selectionModel()->select(form->MsgsList->model()->index(r, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
        QuestionAnswerer answer(true);
        form->DelMsgBtnClick();
        // The wait gives the 5 ms answerer several ticks, so a dialog shown late would still be
        // recorded.
        QTest::qWait(20);
        QVERIFY(answer.texts.isEmpty());
        QVERIFY(tasks.deletes.empty());
    }

    // Backgrounds alternate by position with the header rows counted, from
    // white at position 0; a selected row takes the highlight colour.
    void rowBackgrounds() {
        FillStore();
        form->ShowMessages();
        form->MsgsList->clearSelection();
        form->MsgsList->selectionModel()->select(form->MsgsList->model()->index(4, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
        // The grab is in device pixels, so each probe point is scaled by the image's pixel ratio.
        const QImage image = form->MsgsList->viewport()->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QColor highlight =
            form->MsgsList->palette().color(QPalette::Active, QPalette::Highlight);
        for (int row = 0; row < 5; ++row) {
            const QRect r = form->MsgsList->visualRect(form->MsgsList->model()->index(row, 0));
            // Row 4 is the selected one. Of the others, odd positions are light blue and even ones
            // white, with header rows counted: rows 0 and 2 are headers and still take white.
            const QColor expected = row == 4  ? highlight
                                    : row % 2 ? QColor(232, 240, 255)
                                              : QColor(Qt::white);
            // The probe sits 3 px in from the row's left and 45 px down its 48 px height.
            const QPoint probe(qRound((r.left() + 3) * dpr), qRound((r.top() + 45) * dpr));
            QCOMPARE(image.pixelColor(probe), expected);
        }
    }

    // Of ten thousand rows, a paint of the list touches only those in view.
    void paintsOnlyVisibleRows() {
        std::vector<TMailMsg> records;
        for (int i = 0; i < 10000; ++i)
            records.push_back(MailRecord(1 + i % 2, u"s" + Utf8ToWide(std::to_string(i))));
        ForceIncomingDir(UserDataDir);
        AppendRecords(UserDataDir, records);
        form->ShowMessages();
        QCOMPARE(form->MsgsList->model()->rowCount(), 10002);
        CountingDelegate counting(form->Delegate());
        form->MsgsList->setItemDelegate(&counting);
        form->MsgsList->scrollToBottom();
        (void)form->MsgsList->viewport()->grab();
        // The bound is the number of whole 48 px rows the viewport holds, plus two for rows cut
        // off at its top and bottom.
        const int visible = form->MsgsList->viewport()->height() / 48 + 2;
        QVERIFY2(counting.painted > 0 && counting.painted <= visible,
                 qPrintable(QString::number(counting.painted)));
        // Puts the list's own delegate back before counting is destroyed; const_cast is needed
        // because Delegate() returns a const reference.
        form->MsgsList->setItemDelegate(const_cast<TMsgListDelegate*>(&form->Delegate()));
    }
};

QTEST_MAIN(MsgListFormTest)
#include "MsgListFormTest.moc"
