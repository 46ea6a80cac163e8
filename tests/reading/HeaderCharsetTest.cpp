// Header texts in the charsets senders label them with, as the viewer shows
// them (subject, header rows, attachment list) and as the quick reply
// addresses the sender, under the Western code page windows-1252.
#include "core/Accounts.h"
#include "message/HeaderWords.h"
#include "message/MyMessage.h"
#include "message/TextLines.h"
#include "reading/AttachmentPanel.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTestSupport.h"
#include "reading/ReplyPanel.h"
#include "reading/ViewMsgForm.h"
#include "support/HeaderCharsetCases.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Builds a message whose sender name and subject are both the case's encoded word. It has one
// attachment whose filename parameter comes from the case, with ".txt" added.
std::string MessageWith(const THeaderCharsetCase& c) {
    return "From: " + c.Word() +
           " <sender@example.org>\r\n"
           "To: bob@example.org\r\n"
           "Subject: " +
           c.Word() +
           "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nHello\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; " +
           c.FileNameParameter(".txt") +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\neA==\r\n--b--\r\n";
}

// The one account the reply is sent from; the test installs it in AccountTable, and
// cleanupTestCase clears it.
TAcnt MailAccount() {
    TAcnt a;
    a.AcntNo = 1;
    a.AcntName = u"Home";
    a.FullName = u"Bob Stone";
    a.Addr = u"bob@example.org";
    return a;
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

} // namespace

class HeaderCharsetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { OpenReadingTestProgram(); }
    void cleanupTestCase() {
        AccountTable.clear();
        CloseReadingTestProgram();
    }
    void init() { FailOnUnexpectedWarnings(); }

    void viewerAndReplyShowTheTextOfEveryCharset() {
        AccountTable = {MailAccount()};
        // Each case gets a folder, viewer and task recorder of its own. The case's name is the
        // failure message, so a failing check shows which charset broke.
        for (const THeaderCharsetCase& c : HeaderCharsetCases()) {
            const QByteArray name(c.Name);
            ReadingFolder folder; // windows-1252
            folder.WriteMessage(1, MessageWith(c));
            RecordingTasks tasks;
            QPointer<TViewMsgForm> form = new TViewMsgForm(tasks);
            form->SetSlot(RegisterViewer(form));
            form->ShowMail(MailEntry(1));

            QVERIFY2(form->MsgSubj->text() == Q(c.Text), name);
            // The first header row shows the decoded sender name followed by the address.
            QVERIFY2(form->HeadValues[0]->text() == Q(c.Text + u" <sender@example.org>"), name);
            QTreeWidget* list = form->AttachmentPanel->AttachmentList;
            QVERIFY2(list->topLevelItemCount() == 1, name);
            QVERIFY2(list->topLevelItem(0)->text(0) == Q(c.Text + u".txt"), name);

            form->ReplyPanel->ReplyWindow->setPlainText(QStringLiteral("Thanks"));
            // The reply lands in tasks.sends instead of going out; the second member of that entry
            // holds the message text that is split into lines below.
            form->ReplyPanel->ReplyBtnClick();
            QVERIFY2(tasks.sends.size() == 1, name);
            const std::vector<std::string> lines = SplitLines(tasks.sends[0].second);
            // The expected To line carries the decoded name encoded again by EncodeHeaderText, not
            // the sender's original word.
            const std::string to = "To: " + EncodeHeaderText(c.Text) + " <sender@example.org>";
            QVERIFY2(std::find(lines.begin(), lines.end(), to) != lines.end(), name);
            // What the sender's mail program reads back.
            TMyMessage sent(false, "");
            // Parsing the sent header lines back checks that the name and the "Re: " subject
            // survive the round trip.
            sent.LoadHeaders(lines);
            QVERIFY2(sent.To.Count() == 1 && sent.To.Items(0).Name == c.Text, name);
            QVERIFY2(sent.Subject == u"Re: " + c.Text, name);
            // Deleted inside the loop, so each case's viewer is gone before the next one opens.
            delete form;
        }
    }
};

QTEST_MAIN(HeaderCharsetTest)
#include "HeaderCharsetTest.moc"
