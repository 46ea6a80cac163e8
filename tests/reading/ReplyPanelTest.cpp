// The viewer's reply box: where it sits, when it can be used, the three
// checks with their messages, and the reply it queues.
#include "reading/ReplyPanel.h"
#include "core/Accounts.h"
#include "core/SignatureFile.h"
#include "message/AnsweredSender.h"
#include "message/TextLines.h"
#include "reading/MessageBrowser.h"
#include "reading/OpenViewers.h"
#include "reading/QuickReply.h"
#include "reading/ReadingTestSupport.h"
#include "reading/ViewMsgForm.h"
#include "ui/InformationForm.h"
#include "ui/LangText.h"
#include "ui/MyButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Builds a viewer bound to the recording task sink and enters it in the open-viewer table, so each
// case gets the form the way the message list creates one; the slot it is given is what fetch
// requests and closing refer to.
TViewMsgForm* OpenViewer(RecordingTasks& tasks) {
    auto* form = new TViewMsgForm(tasks);
    form->SetSlot(RegisterViewer(form));
    return form;
}

TAcnt MailAccount(int32_t number) {
    TAcnt a;
    a.AcntNo = number;
    a.AcntName = u"Home";
    a.FullName = u"Bob Stone";
    a.Addr = u"bob@example.org";
    a.AutoBCC = u"archive@example.org";
    return a;
}

// Answers the notice while it lives, recording its texts.
class NoticeAnswerer : public QObject {
public:
    // Polls every 5 ms because the notice runs its own modal loop inside the click; the timer
    // fires from within that loop, copies the text and accepts, which lets the click return.
    // Without it the first notice would block the test.
    NoticeAnswerer() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this]() {
            // InformationForm may not exist yet or may be hidden between notices, so only a
            // visible one is read and closed; each accepted notice adds one entry, which is why
            // cases compare against a one-element list.
            if (InformationForm && InformationForm->isVisible()) {
                shown.append(InformationForm->Txt->text());
                InformationForm->accept();
            }
        });
        timer_.start();
    }
    // Notice texts in the order they appeared; stays empty when the click raises none.
    QStringList shown;

private:
    QTimer timer_;
};

// Looks up the "Dialogs" text whose key is the number followed by "Txt", e.g. 23 gives "23Txt",
// the same key form the delete test uses for message 6.
QString DialogText(int number) {
    return LangText(QStringLiteral("Dialogs"), QString::number(number) + QStringLiteral("Txt"));
}

// The button is 46 by 47, so (20, 20) lies inside it and the press goes through the real mouse
// path rather than a direct call of the handler.
void ClickReply(TViewMsgForm& form) {
    QTest::mouseClick(form.ReplyPanel->ReplyBtn, Qt::LeftButton, {}, QPoint(20, 20));
}

// Keeps the lines up to the first empty one, which ends the header; a folded continuation stays a
// separate entry starting with a space, which HasLine can then match on its own.
std::vector<std::string> Header(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& line : SplitLines(text)) {
        if (line.empty())
            break;
        out.push_back(std::move(line));
    }
    return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Installs the table as the global AccountTable for one scope and clears it on destruction, so one
// case's accounts can't reach the next case or slot.
struct Accounts {
    explicit Accounts(TAcnts table) { AccountTable = std::move(table); }
    ~Accounts() { AccountTable.clear(); }
};

} // namespace

class ReplyPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OpenReadingTestProgram(); }
    void cleanupTestCase() { CloseReadingTestProgram(); }
    void init() { FailOnUnexpectedWarnings(); }

    // The checks in their order, without the window.
    void checkReplyOrder() {
        // Number 3 comes first, so number 1 sits at position 1, while 2 and 9 are absent from the
        // table.
        const TAcnts table = {MailAccount(3), MailAccount(1)};
        // Rows vary text, sender and account so the check order shows: empty text beats a missing
        // sender and a missing account (row one), a missing sender beats a missing account (row
        // four), and only row six, with all three present, gives Send. Row two shows spaces, tabs,
        // line breaks and control characters count as empty; row three shows a no-break space does
        // not.
        const struct {
            std::u16string text;
            std::u16string from;
            int32_t acnt;
            TReplyCheck check;
        } cases[] = {
            {u"", u"", 9, TReplyCheck::EmptyText},
            {u" \t\r\n\x01\x1f ", u"a@x", 1, TReplyCheck::EmptyText},
            {u"\u00a0", u"", 1, TReplyCheck::NoSender},
            {u"ok", u"", 9, TReplyCheck::NoSender},
            {u"ok", u"a@x", 9, TReplyCheck::NoAccount},
            {u"ok", u"a@x", 1, TReplyCheck::Send},
        };
        // The sender string passes through SenderMailboxes first, so CheckReply judges the
        // mailboxes the reply would go to, not the raw From text.
        for (const auto& c : cases)
            QCOMPARE(CheckReply(c.text, SenderMailboxes(c.from), c.acnt, table), c.check);
        // Yields the index of an account number in the table, or -1 when no entry holds it.
        QCOMPARE(AccountPosition(table, 1), 1);
        QCOMPARE(AccountPosition(table, 2), -1);
        // These are the dialog numbers the window cases below expect in the notice for each
        // failing check.
        QCOMPARE(ReplyCheckMessage(TReplyCheck::EmptyText), 23);
        QCOMPARE(ReplyCheckMessage(TReplyCheck::NoSender), 24);
        QCOMPARE(ReplyCheckMessage(TReplyCheck::NoAccount), 16);
    }

    void mailHasTheReplyBoxUnderTheDocumentAndFeedsHaveNone() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        TReplyPanel* panel = form->ReplyPanel;
        QVERIFY(panel->isVisible());
        QVERIFY(form->Decor11->isHidden());
        QVERIFY(form->Decor12->isHidden());
        // The panel fills the bottom 83 of the 410-high area: the 16-high top strip, the 58-high
        // box at y 16 and the 9-high strip at y 74 add up to 83. Across, the 497-wide box and the
        // 76-wide button strip fill the 573 width, with the button inside that strip.
        QCOMPARE(panel->geometry(), QRect(0, 410 - 83, 573, 83));
        QCOMPARE(panel->Decor8->geometry(), QRect(0, 0, 573, 16));
        QCOMPARE(panel->Decor9->geometry(), QRect(0, 74, 573, 9));
        QCOMPARE(panel->Decor10->geometry(), QRect(497, 16, 76, 58));
        QCOMPARE(panel->ReplyBtn->geometry(), QRect(514, 21, 46, 47));
        QCOMPARE(panel->ReplyWindow->geometry(), QRect(0, 16, 497, 58));
        // The document and its bottom strip end above the panel.
        QCOMPARE(form->MessageWindow->geometry().bottom() + 1, 410 - 83 - 9);
        // 410 - 83 - 9 = 318, so the 9-high strip sits directly on top of the panel.
        QCOMPARE(form->Decor7->geometry(), QRect(0, 410 - 83 - 9, 573, 9));
        QVERIFY(panel->ReplyWindow->isEnabled());
        QCOMPARE(panel->ReplyWindow->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        // The same viewer switched to a feed item hides the panel and shows Decor11 and Decor12
        // instead, and the document then reaches down to 410 - 9 = 401.
        form->ShowFeedItem(MailEntry(1, true));
        QVERIFY(panel->isHidden());
        QVERIFY(form->Decor11->isVisible());
        QVERIFY(form->Decor12->isVisible());
        QCOMPARE(form->Decor11->geometry(), QRect(10, 396, 3, 25));
        QCOMPARE(form->Decor12->geometry(), QRect(586, 396, 3, 25));
        QCOMPARE(form->MessageWindow->geometry().bottom() + 1, 410 - 9);
        delete form;
    }

    // The box can't be used before the message is there; the button does
    // nothing meanwhile.
    void replyBoxIsDisabledWhileTheMessageIsFetched() {
        ReadingFolder folder;
        Accounts accounts({MailAccount(1)});
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        // No file exists for message 7, so ShowMail starts a fetch and the box stays disabled
        // until it ends.
        form->ShowMail(MailEntry(7));
        QVERIFY(form->ReplyPanel->isVisible());
        QVERIFY(!form->ReplyPanel->ReplyWindow->isEnabled());
        NoticeAnswerer notices;
        // Both the real click and the direct ReplyBtnClick call are tried; neither may raise a
        // notice or queue a send while the fetch runs.
        ClickReply(*form);
        form->ReplyPanel->ReplyBtnClick();
        QVERIFY(notices.shown.isEmpty());
        QVERIFY(tasks.sends.empty());

        // The file is written only now; MessageFetched loads it and that enables the box.
        folder.WriteFixture(7, "viewer-plain.eml");
        form->MessageFetched();
        QVERIFY(form->ReplyPanel->ReplyWindow->isEnabled());
        delete form;
    }

    void checksAnswerWithTheirMessagesAndQueueNothing() {
        const struct {
            const char* name;
            QString typed;
            std::string message; // the answered message file
            int32_t account;     // the number the table holds
            int number;          // the message shown
        } cases[] = {
            {"spaces and line breaks only", QStringLiteral("  \n \t\n "),
             "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n", 1, 23},
            {"no sender", QStringLiteral("Thanks"),
             "To: b@example.org\r\nSubject: s\r\n\r\nbody\r\n", 1, 24},
            {"the account is gone", QStringLiteral("Thanks"),
             "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n", 2, 16},
            {"an empty reply comes first", QString(), "To: b@example.org\r\n\r\nbody\r\n", 2, 23},
        };
        for (const auto& c : cases) {
            ReadingFolder folder;
            folder.WriteMessage(1, c.message);
            // The message is looked up as account 1's, so a table holding only account 2 fails the
            // account check with message 16.
            Accounts accounts({MailAccount(c.account)});
            RecordingTasks tasks;
            QPointer<TViewMsgForm> form = OpenViewer(tasks);
            form->ShowMail(MailEntry(1));
            QPlainTextEdit* box = form->ReplyPanel->ReplyWindow;
            box->setPlainText(c.typed);
            // Focus is moved away before the click so the focus check below proves the empty reply
            // puts it back into the box.
            form->MessageWindow->setFocus();
            NoticeAnswerer notices;
            ClickReply(*form);
            QCOMPARE(notices.shown, QStringList{DialogText(c.number)});
            QVERIFY2(tasks.sends.empty(), c.name);
            // The empty reply sends the user back into the box.
            if (c.number == 23)
                QCOMPARE(form->focusWidget(), box);
            // A failed check leaves the typed text untouched.
            QCOMPARE(box->toPlainText(), c.typed);
            delete form;
        }
    }

    // The check once looked at the sender's display text: a From field with
    // no mailbox in it still shows as text, so the reply was queued and only
    // failed at the server (message 16). It now asks what the reply would go
    // to, at the click.
    void fromWithoutAMailboxGivesNoSenderAtTheClick() {
        // In every row except "no From field" the viewer still shows a sender, yet the first rows
        // must give message 24, because the check asks for mailboxes, not text.
        const struct {
            const char* name;
            std::string from; // the whole From line, or none
            bool shown;       // the viewer still shows a sender
            int notice;       // 0: the reply is queued
        } cases[] = {
            {"empty group", "From: undisclosed-recipients:;\r\n", true, 24},
            {"no From field", "", false, 24},
            {"name without an address", "From: Anna Berg\r\n", true, 24},
            {"empty angle brackets", "From: Anna <>\r\n", true, 24},
            {"control character in the address", "From: \"a\x01b\"@example.org\r\n", true, 24},
            {"a mailbox", "From: Anna Berg <anna@example.org>\r\n", true, 0},
            {"group with a member", "From: Team: anna@example.org;\r\n", true, 0},
        };
        for (const auto& c : cases) {
            ReadingFolder folder;
            folder.WriteMessage(1, c.from + "To: b@example.org\r\nSubject: s\r\n\r\nbody\r\n");
            Accounts accounts({MailAccount(1)});
            RecordingTasks tasks;
            QPointer<TViewMsgForm> form = OpenViewer(tasks);
            form->ShowMail(MailEntry(1));
            // LoadedFrom is empty exactly when the row says no sender is shown.
            QVERIFY2(form->LoadedFrom.empty() != c.shown, c.name);
            form->ReplyPanel->ReplyWindow->setPlainText(QStringLiteral("Thanks"));
            NoticeAnswerer notices;
            ClickReply(*form);
            if (c.notice == 0) {
                QVERIFY2(notices.shown.isEmpty(), c.name);
                QVERIFY2(tasks.sends.size() == 1, c.name);
            } else {
                QVERIFY2(notices.shown == QStringList{DialogText(c.notice)}, c.name);
                QVERIFY2(tasks.sends.empty(), c.name);
            }
            delete form;
        }
    }

    void replyIsQueuedThroughTheAccountThatReceivedTheMessage() {
        ReadingFolder folder;
        folder.WriteMessage(1,
                            "From: Anna Berg <anna@example.org>\r\nTo: bob@example.org\r\n"
                            "Reply-To: lists@example.org\r\nSubject: Plans for Friday\r\n"
                            "Message-ID: <plans@example.org>\r\nReferences: <start@example.org>\r\n"
                            "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\n\r\nHello Bob\r\n");
        // The account is second in the table.
        Accounts accounts({MailAccount(5), MailAccount(1)});
        // Account 1's signature lines, appended to the body by the send task, not by the window.
        WriteSignatureLines(1, {u"-- ", u"Bob"});
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        QPlainTextEdit* box = form->ReplyPanel->ReplyWindow;
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Fine by me."));
        QTest::keyClick(box, Qt::Key_Return);
        TypeText(box, QStringLiteral("Жду"));
        NoticeAnswerer notices;
        ClickReply(*form);
        QVERIFY(notices.shown.isEmpty());
        QCOMPARE(tasks.sends.size(), std::size_t(1));
        // Each recorded send pairs the account number used (1, the second table entry) with the
        // full message text.
        QCOMPARE(tasks.sends[0].first, 1);
        const std::string& text = tasks.sends[0].second;
        const std::vector<std::string> header = Header(text);
        // To the sender, never to the message's own Reply-To.
        QVERIFY(HasLine(header, "From: Bob Stone <bob@example.org>"));
        QVERIFY(HasLine(header, "To: Anna Berg <anna@example.org>"));
        QVERIFY(HasLine(header, "Bcc: archive@example.org"));
        QVERIFY(HasLine(header, "Subject: Re: Plans for Friday"));
        QVERIFY(HasLine(header, "In-Reply-To: <plans@example.org>"));
        QVERIFY(HasLine(header, "References: <start@example.org>"));
        // This folded continuation of References adds the answered Message-ID after the old chain.
        QVERIFY(HasLine(header, " <plans@example.org>"));
        QVERIFY(text.find("lists@example.org") == std::string::npos);
        // The body is the typed lines with CRLF endings, a blank line, the signature lines and
        // trailing empty lines; the exact bytes of the second typed line are compared, so its
        // encoding is checked too.
        QVERIFY(text.ends_with("\r\n\r\nFine by me.\r\n\xD0\x96\xD0\xB4\xD1\x83\r\n\r\n-- \r\nBob"
                               "\r\n\r\n\r\n"));

        // The viewer stays as it was; a second press queues a second reply.
        QCOMPARE(box->toPlainText(), QStringLiteral("Fine by me.\nЖду"));
        // The box is neither cleared nor disabled after sending, which is why the next click
        // queues a second send.
        QVERIFY(box->isEnabled());
        ClickReply(*form);
        QCOMPARE(tasks.sends.size(), std::size_t(2));
        delete form;
    }

    // The reply once went to the sender's display text cut again at every
    // comma: "Berg, Anna" <anna@example.org> became two recipients, "Berg"
    // and "Anna <anna@example.org>". The From field is taken apart whole.
    void replyGoesToTheSenderWhateverItsNameHolds() {
        // Each From form must give exactly one To recipient: quoted and Q-encoded names holding a
        // comma come out quoted, a group of one gives its member, and the B-encoded name keeps its
        // encoded word unchanged.
        const struct {
            const char* name;
            const char* from;
            const char* to; // the whole To field
        } cases[] = {
            {"quoted name with a comma", "\"Berg, Anna\" <anna@example.org>",
             "To: \"Berg, Anna\" <anna@example.org>"},
            {"encoded name with a comma", "=?UTF-8?Q?Berg=2C_Anna?= <anna@example.org>",
             "To: \"Berg, Anna\" <anna@example.org>"},
            {"group of one", "Team: \"Berg, Anna\" <anna@example.org>;",
             "To: \"Berg, Anna\" <anna@example.org>"},
            {"plain address", "anna@example.org", "To: anna@example.org"},
            {"Cyrillic name with a comma",
             "=?UTF-8?B?0JHQtdGA0LMsINCQ0L3QvdCw?= <anna@example.org>",
             "To: =?UTF-8?B?0JHQtdGA0LMsINCQ0L3QvdCw?= <anna@example.org>"},
        };
        for (const auto& c : cases) {
            ReadingFolder folder;
            folder.WriteMessage(1,
                                std::string("From: ") + c.from + "\r\nSubject: s\r\n\r\nbody\r\n");
            Accounts accounts({MailAccount(1)});
            RecordingTasks tasks;
            QPointer<TViewMsgForm> form = OpenViewer(tasks);
            form->ShowMail(MailEntry(1));
            TypeText(form->ReplyPanel->ReplyWindow, QStringLiteral("ok"));
            ClickReply(*form);
            QVERIFY2(tasks.sends.size() == 1, c.name);
            const std::vector<std::string> header = Header(tasks.sends[0].second);
            const auto to = std::find_if(header.begin(), header.end(), [](const std::string& l) {
                return l.starts_with("To: ");
            });
            QVERIFY2(to != header.end(), c.name);
            // On failure, prints the To line actually produced.
            QVERIFY2(*to == c.to, to->c_str());
            // No further entry on a folded line of its own.
            QVERIFY2(to + 1 == header.end() || !(to + 1)->starts_with(" "), c.name);
            delete form;
        }
    }

    // The window never opens the signature file: a slow disk, a huge file or
    // a FIFO with no writer (which held the window for good) can't hold it.
    // The send task reads it; without a file there is no signature.
    void signatureFileIsReadByTheSendTaskNotTheWindow() {
        // In every case the draft carries no signature, so the window never read one; only the
        // ending shows whether the send task appended it.
        const struct {
            const char* name;
            bool fifo;
            bool file;
            const char* ending;
        } cases[] = {
            {"a signature file", false, true, "\r\n\r\nThanks\r\n\r\n-- \r\nBob\r\n\r\n\r\n"},
            {"no signature file", false, false, "\r\n\r\nThanks\r\n\r\n\r\n"},
            {"a FIFO with no writer", true, false, "\r\n\r\nThanks\r\n\r\n\r\n"},
        };
        for (const auto& c : cases) {
            ReadingFolder folder;
            folder.WriteMessage(1, "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n");
            Accounts accounts({MailAccount(1)});
            // Account 1's signature file path, needed only to place the FIFO there.
            const std::filesystem::path signature = folder.dir / "UserData" / "signature1.dat";
            if (c.file)
                WriteSignatureLines(1, {u"-- ", u"Bob"});
            if (c.fifo)
                QVERIFY(mkfifo(signature.c_str(), 0600) == 0);
            RecordingTasks tasks;
            QPointer<TViewMsgForm> form = OpenViewer(tasks);
            form->ShowMail(MailEntry(1));
            form->ReplyPanel->ReplyWindow->setPlainText(QStringLiteral("Thanks"));
            ClickReply(*form);
            QVERIFY2(tasks.drafts.size() == 1, c.name);
            QVERIFY2(!tasks.drafts[0].Signature.has_value(), c.name);
            QVERIFY2(tasks.sends[0].second.ends_with(c.ending), c.name);
            delete form;
        }
    }

    // Escape closes the viewer even while the box holds unsent text. Destruction happens only once
    // events are processed, so QTRY_VERIFY keeps the loop running until the pointer turns null.
    void escapeInTheReplyBoxClosesTheViewer() {
        ReadingFolder folder;
        folder.WriteFixture(1, "viewer-plain.eml");
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks);
        form->ShowMail(MailEntry(1));
        form->ReplyPanel->ReplyWindow->setFocus();
        QTest::keyClicks(form->ReplyPanel->ReplyWindow, QStringLiteral("draft"));
        QTest::keyClick(form->ReplyPanel->ReplyWindow, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
    }
};

QTEST_MAIN(ReplyPanelTest)
#include "ReplyPanelTest.moc"
