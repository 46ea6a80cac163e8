// The message viewer as a window: the header preview while the message is
// fetched, the loaded message, the header panel, links, delete, Escape and
// several viewers at once.
#include "reading/ViewMsgForm.h"
#include "reading/AttachmentPanel.h"
#include "reading/MessageBrowser.h"
#include "reading/OpenViewers.h"
#include "reading/ProgressAnimation.h"
#include "reading/ReadingTestSupport.h"
#include "ui/CaptionLabel.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Tests isHidden rather than isVisible, so rows count even while the window itself isn't shown;
// each row gives "label value".
QStringList Rows(const TViewMsgForm& form) {
    QStringList rows;
    for (int i = 0; i < MaxHeaderRows; ++i)
        if (!form.HeadLabels[i]->isHidden())
            rows << form.HeadLabels[i]->text() + u' ' + form.HeadValues[i]->text();
    return rows;
}

// A viewer opened the way the message list opens one.
TViewMsgForm* OpenViewer(RecordingTasks& tasks) {
    auto* form = new TViewMsgForm(tasks);
    form->SetSlot(RegisterViewer(form));
    // The web pictures of these messages (example.com) are never fetched:
    // tests stay on loopback. ImageLoaderTest covers the loader.
    form->ImageLoaderOptions = nullptr;
    return form;
}

} // namespace

class ViewMsgFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OpenReadingTestProgram(); }
    void cleanupTestCase() { CloseReadingTestProgram(); }
    void init() { FailOnUnexpectedWarnings(); }

    // The file already exists, so no fetch is requested and the message is loaded at once.
    void loadedMessageShowsSubjectRowsAndBody() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QVERIFY(tasks.gets.empty());
        QCOMPARE(form->MsgSubj->text(), QStringLiteral("Plans for Friday"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Plans for Friday"));
        // The caption shows the subject after six spaces.
        QCOMPARE(form->Capt()->text(), QStringLiteral("      Plans for Friday"));
        QCOMPARE(form->LoadedSubject, std::u16string(u"Plans for Friday"));
        QCOMPARE(form->LoadedFrom, std::u16string(u"Anna Berg <anna@example.org>"));
        const QStringList rows = Rows(*form);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], QStringLiteral("From: Anna Berg <anna@example.org>"));
        QCOMPARE(rows[1], QStringLiteral("To: Bob <bob@example.org>"));
        QCOMPARE(rows[2], QStringLiteral("Cc: Carol <carol@example.org>"));
        QVERIFY(rows[3].startsWith(QStringLiteral("Date: ")));
        // Four rows of 16 on a 35 base give 35 + 64 = 99.
        QCOMPARE(form->HeadnAttachPanel->height(), 35 + 16 * 4);
        QVERIFY(form->MessageWindow->toPlainText().startsWith(QStringLiteral("Hello Bob,")));
        QVERIFY(form->ProgressPanel->isHidden());
        QVERIFY(form->CantLoadPanel->isHidden());
        // The document starts under the header panel and its strip.
        QCOMPARE(form->MessageWindow->y(), form->HeadnAttachPanel->height() + 7);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // Mail panels grow by 16 per row on a 35 base, 35 + 16 * 3 = 83; the preview uses a 40 base,
    // 40 + 16 * 2 = 72; with attachments three rows give 115.
    void headerPanelHeights() {
        QCOMPARE(HeaderPanelHeight(3, false), 83);
        QCOMPARE(HeaderPanelHeight(0, false), 35);
        QCOMPARE(HeaderPanelHeight(3, true), 115);
        QCOMPARE(PreviewPanelHeight(2), 72);
    }

    void threeRowsGiveAPanel83High() {
        ReadingFolder folder;
        folder.WriteMessage(1,
                            "From: a@example.org\r\nTo: b@example.org\r\n"
                            "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\nSubject: s\r\n\r\nbody\r\n");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QCOMPARE(form->VisibleRows(), 3);
        QCOMPARE(form->HeadnAttachPanel->height(), 83);
        // Subject labels are 12 narrower than the 573 width, row values 102 narrower.
        QCOMPARE(form->MsgSubj->width(), 573 - 12);
        QCOMPARE(form->HeadValues[0]->width(), 573 - 102);
        delete form;
    }

    // Preview while the worker fetches, then the message once it is there.
    void previewThenFetched() {
        ReadingFolder folder;
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        std::vector<int32_t> marked;
        // Records each message number the viewer reports as downloaded.
        form->MarkDownloaded = [&marked](int32_t n) { marked.push_back(n); };
        const TMailMsg entry = MailEntry(7);
        form->ShowMail(entry);
        // One request holding exactly this entry and the viewer's slot; ViewerAt maps that slot
        // back to this form, which is how the fetched result finds its window.
        QCOMPARE(tasks.gets.size(), std::size_t(1));
        QCOMPARE(tasks.gets[0].Msgs, TMailMsgs{entry});
        QCOMPARE(tasks.gets[0].ViewerIndex, form->Slot);
        QCOMPARE(ViewerAt(form->Slot), form.data());
        QVERIFY(form->ProgressPanel->isVisible());
        QVERIFY(form->ProgressImage->Running());
        QCOMPARE(form->MsgSubj->text(), QStringLiteral("Plans for Friday"));
        // Preview rows come from the list entry alone: the sender's name and the date in
        // day.month.year form.
        QCOMPARE(Rows(*form), (QStringList{QStringLiteral("From: Anna Berg"),
                                           QStringLiteral("Date: 15.01.2008 10:30:00")}));
        // 40 + 16 * 2 = 72, matching PreviewPanelHeight(2).
        QCOMPARE(form->HeadnAttachPanel->height(), 40 + 16 * 2);
        QCOMPARE(form->Capt()->text(), QString());
        // The animation must actually advance while fetching; QTRY_VERIFY waits for the step to
        // change.
        const int step = form->ProgressImage->Step();
        QTRY_VERIFY(form->ProgressImage->Step() != step);

        folder.WriteFixture(7, "viewer-plain.eml");
        // The file now exists: fetching ends, the animation stops and MarkDownloaded is called
        // once, with 7.
        form->MessageFetched();
        QVERIFY(form->ProgressPanel->isHidden());
        QVERIFY(!form->ProgressImage->Running());
        QVERIFY(form->CantLoadPanel->isHidden());
        QCOMPARE(marked, std::vector<int32_t>{7});
        QCOMPARE(Rows(*form).size(), 4);
        QVERIFY(form->MessageWindow->toPlainText().contains(QStringLiteral("Anna")));
        delete form;
    }

    void fetchWithoutFileShowsCantLoad() {
        ReadingFolder folder;
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        // No file is ever written, so the end of the fetch shows the cant-load panel.
        form->ShowMail(MailEntry(3));
        form->MessageFetched();
        QVERIFY(form->ProgressPanel->isHidden());
        QVERIFY(form->CantLoadPanel->isVisible());
        QCOMPARE(form->CantLoadLabel->text(), QStringLiteral("The message could not be loaded."));
        delete form;
    }

    void feedItemIsLoadedWithoutFetch() {
        ReadingFolder folder;
        folder.WriteFixture(2, "viewer-alternative.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        // Feed items are read from the folder directly, never fetched; for this alternative
        // message the HTML version is shown.
        form->ShowFeedItem(MailEntry(2, true));
        QVERIFY(tasks.gets.empty());
        QCOMPARE(form->MessageWindow->toPlainText().trimmed(), QStringLiteral("HTML VERSION"));
        delete form;
    }

    void htmlPicturesAndRemoteAddresses() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-html-cid.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        // Remote picture addresses are collected, but with ImageLoaderOptions null none is loaded
        // and LoadingImages stays false.
        QCOMPARE(form->RemoteImages,
                 (std::vector<std::string>{"http://pics.example.com/a.png",
                                           "https://secure.example.com/b.png"}));
        QVERIFY(!form->LoadingImages);
        // The attached picture follows the body, centred.
        QTextDocument* doc = form->MessageWindow->document();
        QTextBlock last = doc->lastBlock();
        QCOMPARE(last.blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        const QTextCharFormat picture = last.begin().fragment().charFormat();
        QVERIFY(picture.isImageFormat());
        // The attached picture is stored as a document resource under the image format's name and
        // is 40 by 40.
        const QImage meadow = qvariant_cast<QImage>(
            doc->resource(QTextDocument::ImageResource, QUrl(picture.toImageFormat().name())));
        QCOMPARE(meadow.size(), QSize(40, 40));
        // The block before the picture carries a horizontal rule.
        QVERIFY(last.previous().blockFormat().hasProperty(
            QTextFormat::BlockTrailingHorizontalRulerWidth));
        // Stopping the loader also empties the collected address list.
        form->StopImageLoading();
        QVERIFY(form->RemoteImages.empty());
        delete form;
    }

    void koi8AndUtf8CapitalsUnderAnotherCodePage() {
        ReadingFolder folder; // windows-1252
        folder.WriteFixture(1, "viewer-koi8r.eml");
        folder.WriteFixture(2, "viewer-utf8-capitals.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> koi8 = OpenViewer(tasks);
        koi8->ShowMail(MailEntry(1));
        // The KOI8-R message is shown through its declared charset even though the folder's code
        // page is windows-1252.
        QCOMPARE(koi8->MessageWindow->toPlainText().split(u'\n').first().trimmed(),
                 QStringLiteral("Привет, мир"));
        QPointer<TViewMsgForm> utf8 = OpenViewer(tasks);
        utf8->ShowMail(MailEntry(2));
        QCOMPARE(utf8->MessageWindow->toPlainText().trimmed(), QStringLiteral("Привет, мир €"));
        delete koi8;
        delete utf8;
    }

    void linkClicks_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web") << "http://example.com/trip"
                             << "http://example.com/trip";
        QTest::newRow("www") << "www.example.net."
                             << "http://www.example.net.";
        QTest::newRow("address") << "anna@example.org"
                                 << "";
        QTest::newRow("program") << "file:///usr/bin/xterm"
                                 << "";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
    }
    void linkClicks() {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        QStringList seen;
        form->OpenLink = [&seen](const QUrl& url) { seen << url.toString(); };
        // Emits the document's signal directly, with no message loaded.
        emit form->MessageWindow->anchorClicked(QUrl(target));
        QCOMPARE(seen, opened.isEmpty() ? QStringList() : QStringList{opened});
        delete form;
    }

    // A click in the document reaches the opener through the view.
    void clickOnAPlainTextLink() {
        ReadingFolder folder;
        folder.WriteMessage(1, "Subject: s\r\n\r\nsee www.example.org now\r\n");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        QStringList seen;
        form->OpenLink = [&seen](const QUrl& url) { seen << url.toString(); };
        form->ShowMail(MailEntry(1));
        QTextCursor c(form->MessageWindow->document());
        c.setPosition(6);
        const QPoint at = form->MessageWindow->cursorRect(c).center();
        QTest::mouseClick(form->MessageWindow->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(seen, QStringList{QStringLiteral("http://www.example.org")});
        delete form;
    }

    void deleteAsksMessage6() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        {
            // Answers no and records each question's text.
            QuestionAnswerer no(false);
            form->DelMsgBtnClick();
            QCOMPARE(no.asked.size(), 1);
            QCOMPARE(no.asked[0], LangText(QStringLiteral("Dialogs"), QStringLiteral("6Txt")));
        }
        QVERIFY(tasks.deletes.empty());
        {
            QuestionAnswerer yes(true);
            form->DelMsgBtnClick();
        }
        QCOMPARE(tasks.deletes.size(), std::size_t(1));
        QCOMPARE(tasks.deletes[0], TMailMsgs{MailEntry(1)});
        QVERIFY(form->isVisible()); // the viewer stays open
        delete form;
    }

    void escapeClosesFromTheDocument() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        // The slot is saved first because the form is gone once Escape is processed.
        const int32_t slot = form->Slot;
        QTest::keyClick(form->MessageWindow, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(ViewerAt(slot), nullptr);
    }

    void twoViewersOfOneMessage() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> first = OpenViewer(tasks);
        QPointer<TViewMsgForm> second = OpenViewer(tasks);
        // Each viewer gets its own slot, even for the same message.
        QVERIFY(first->Slot != second->Slot);
        first->ShowMail(MailEntry(1));
        second->ShowMail(MailEntry(1));
        const int32_t firstSlot = first->Slot;
        first->CloseBtnClick();
        QTRY_VERIFY(first.isNull());
        QCOMPARE(ViewerAt(firstSlot), nullptr);
        QCOMPARE(ViewerAt(second->Slot), second.data());
        // The other one still works: it loads again and shows the message.
        second->LoadMessage(1, false);
        QVERIFY(second->MessageWindow->toPlainText().startsWith(QStringLiteral("Hello Bob,")));
        QVERIFY(second->isVisible());
        delete second;
    }

    void attachmentsWidenThePanelTo115() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-html-cid.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QVERIFY(form->AttachmentPanel->isVisible());
        QCOMPARE(form->AttachmentPanel->RowCount(), 1);
        // The list is 202 wide and ends at x 560; the subject and row values shrink by those 202.
        QCOMPARE(form->AttachmentPanel->geometry(), QRect(358, 14, 202, 91));
        QCOMPARE(form->HeadnAttachPanel->height(), 115);
        QCOMPARE(form->MsgSubj->width(), 573 - 202 - 12);
        QCOMPARE(form->HeadValues[0]->width(), 573 - 202 - 102);
        // The rows a print of it puts into its header block.
        const std::vector<TPrintHeaderRow> rows = form->PrintRows();
        QCOMPARE(rows.size(), std::size_t(4));
        QCOMPARE(rows[0].Label, QStringLiteral("From:"));
        QCOMPARE(rows[0].Value, QStringLiteral("Anna Berg <anna@example.org>"));

        // The preview of another fetch empties and hides the list.
        form->ShowMail(MailEntry(9));
        QVERIFY(form->AttachmentPanel->isHidden());
        QCOMPARE(form->AttachmentPanel->RowCount(), 0);
        delete form;
    }

    void feedItemsShowNoAttachmentList() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-html-cid.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        // The same message as a feed item shows no attachment list, and the panel keeps its
        // four-row height of 35 + 64.
        form->ShowFeedItem(MailEntry(1, true));
        QVERIFY(form->AttachmentPanel->isHidden());
        QCOMPARE(form->HeadnAttachPanel->height(), 35 + 16 * 4);
        delete form;
    }

    void escapeInTheAttachmentListCloses() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-html-cid.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QTest::keyClick(form->AttachmentPanel->AttachmentList, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
    }

    // Deleting the form clears its slot in the viewer table.
    void forgetViewerOnDestruction() {
        RecordingTasks tasks;
        auto* form = OpenViewer(tasks);
        const int32_t slot = form->Slot;
        QCOMPARE(ViewerAt(slot), form);
        delete form;
        QCOMPARE(ViewerAt(slot), nullptr);
    }

    void largeHtmlBodyOpens() {
        ReadingFolder folder;
        std::string html =
            "Subject: big\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body>";
        // The body grows past 2 MiB; finding "THE END" at the end shows the whole of it was shown.
        while (html.size() < 2 * 1024 * 1024)
            html += "<p>A paragraph of a long newsletter with <b>bold</b> and "
                    "<a href=\"http://example.com/\">a link</a>.</p>\r\n";
        html += "<p>THE END</p></body></html>\r\n";
        folder.WriteMessage(1, html);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QVERIFY(form->MessageWindow->toPlainText().endsWith(QStringLiteral("THE END")));
        delete form;
    }
};

QTEST_MAIN(ViewMsgFormTest)
#include "ViewMsgFormTest.moc"
