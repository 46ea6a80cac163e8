/*
 * Tests message printing: job titles cut to 50 characters, the "Page x of y" words, and the print
 * document built from a body, header rows and a subject. They also cover margins scaled for the
 * printer, real PDF output and the print dialog. PDFs are written by PrintToPdf into the test
 * environment's folder, using an A4 high-resolution printer set up by SetUpMessagePrinter. They
 * are then read back with the external pdftotext and pdfinfo tools, so page text, word boxes and
 * the title can be checked. The dialog tests answer or close the modal dialog from timers, because
 * PrintMessage opens it.
 */
#include "reading/MessagePrinting.h"

#include "AttachmentTestSupport.h"
#include "support/QtTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

namespace {

// Three header rows whose labels, values and order are checked against the table and the printed
// page.
const std::vector<TPrintHeaderRow> kRows = {
    {QStringLiteral("From:"), QStringLiteral("Ann Lee")},
    {QStringLiteral("To:"), QStringLiteral("Bob Stone")},
    {QStringLiteral("Date:"), QStringLiteral("15.01.2008 10:30")}};

// A plain body of `lines` numbered lines.
void FillBody(QTextDocument& body, int lines) {
    // The first line goes into the document's existing first block, so N lines make N blocks. With
    // zero lines the document stays empty.
    QTextCursor cursor(&body);
    for (int i = 1; i <= lines; ++i) {
        if (i > 1)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("Body line %1").arg(i));
    }
}

// The text of each page of a printed PDF, as pdftotext lays it out.
QStringList PdfPages(const QString& pdf) {
    QProcess process;
    // "-layout" keeps the text's horizontal placement, and "-" sends the text to standard output.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that is missing, slow (over 30 s) or failing gives an empty list, so the callers'
    // page counts fail.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    // Fonts may set "fi" as one ligature glyph; compare letters.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput())
                            .normalized(QString::NormalizationForm_KC)
                            .split(u'\f');
    // pdftotext ends every page with a form feed, which leaves one blank piece after the last.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

struct TPdfWord {
    QString Text;
    QRectF Box; // points from the page's top left
};
struct TPdfPage {
    QSizeF Size;
    std::vector<TPdfWord> Words;
};

// Every word of a printed PDF with its box, as pdftotext -bbox gives them.
std::vector<TPdfPage> PdfWords(const QString& pdf) {
    // Each page element starts a new page with its size; each word element adds a box and text to
    // the latest page. Words before any page are dropped, and entities in the text are left
    // undecoded.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Captures 1 and 2 are the page's size, 3 to 6 the word's corners and 7 its text.
    static const QRegularExpression item(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" "
                       "yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<TPdfPage> pages;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            pages.push_back({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (!pages.empty()) {
            const QPointF topLeft(m.captured(3).toDouble(), m.captured(4).toDouble());
            const QPointF bottomRight(m.captured(5).toDouble(), m.captured(6).toDouble());
            pages.back().Words.push_back({m.captured(7), QRectF(topLeft, bottomRight)});
        }
    }
    return pages;
}

// Returns the first non-blank line untrimmed, with leading spaces intact, or an empty string when
// there is none.
QString FirstLine(const QString& page) {
    for (const QString& line : page.split(u'\n'))
        if (!line.trimmed().isEmpty())
            return line;
    return QString();
}

} // namespace

class MessagePrintingTest : public QObject {
    Q_OBJECT
    TReadingTestEnvironment env;

    // Returns an empty string if PrintDocumentPages fails. The default range of 1 to 1000 covers
    // every page of these documents.
    QString PrintToPdf(QTextDocument& document, const QString& name, int from = 1, int to = 1000) {
        const QString pdf = QString::fromStdString((env.dir.path() / name.toStdString()).string());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        SetUpMessagePrinter(printer);
        if (!PrintDocumentPages(document, printer, from, to))
            return QString();
        return pdf;
    }

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void jobTitle_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << "Lunch"
                               << "Ostrel message: Lunch";
        // The prefix "Ostrel message: " has 16 characters, so 34 more make 50, which are kept
        // whole. From 70 characters, 34 are kept and "..." is added.
        const QString exact(34, u'x'); // makes a title of exactly 50
        QTest::newRow("exactly 50") << exact << "Ostrel message: " + exact;
        const QString seventy(70, u'y');
        QTest::newRow("70 characters")
            << seventy << "Ostrel message: " + seventy.left(34) + QStringLiteral("...");
        // U+1F600 as a pair of surrogates at characters 50 and 51.
        const QString pair = QString(33, u'z') + QString::fromUtf16(u"\U0001F600") + "tail";
        // 33 z's plus the prefix make 49 characters, so a cut at 50 would split the pair. The
        // whole pair goes and the dots follow the 33 z's.
        QTest::newRow("pair not split") << pair << "Ostrel message: " + QString(33, u'z') + "...";
    }
    void jobTitle() {
        QFETCH(QString, subject);
        QFETCH(QString, title);
        QCOMPARE(PrintJobTitle(subject), title);
    }

    void seventyCharacterSubjectGivesFiftyAndDots() {
        const QString title = PrintJobTitle(QString(70, u's'));
        // 50 kept characters plus three dots.
        QCOMPARE(title.size(), 53);
        QVERIFY(title.endsWith(QStringLiteral("...")));
    }

    void pageNumberWords() { QCOMPARE(PageNumberText(3, 7), QStringLiteral("Page 3 of 7")); }

    // The expected order is a leading rule block, then the subject block and then the header
    // table. After that come a rule below the table, three empty paragraphs and the body.
    void headerBlockStructure() {
        QTextDocument body;
        FillBody(body, 2);
        auto doc = BuildPrintDocument(body, kRows, QStringLiteral("Quarterly figures"));
        QTextBlock block = doc->begin();
        QVERIFY(block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        block = block.next();
        QCOMPARE(block.text(), QStringLiteral("Quarterly figures"));
        // The subject's block margins are 8 on the left, top and bottom, in a bold 12 pt font.
        QCOMPARE(block.blockFormat().leftMargin(), 8.0);
        QCOMPARE(block.blockFormat().topMargin(), 8.0);
        QCOMPARE(block.blockFormat().bottomMargin(), 8.0);
        const QFont heading = block.begin().fragment().charFormat().font();
        QCOMPARE(heading.pointSizeF(), 12.0);
        QVERIFY(heading.bold());

        QTextTable* table = nullptr;
        // Takes the first child frame that is a table.
        for (QTextFrame* frame : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable*>(frame)))
                break;
        QVERIFY(table);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 2);
        const QTextTableFormat tf = table->format();
        QCOMPARE(tf.border(), 0.0);
        QCOMPARE(tf.cellSpacing(), 0.0);
        QCOMPARE(tf.cellPadding(), 0.0);
        QCOMPARE(tf.leftMargin(), 7.0);
        QCOMPARE(tf.topMargin(), 0.0);
        // The label column is fixed at 100 wide.
        QCOMPARE(tf.columnWidthConstraints().at(0), QTextLength(QTextLength::FixedLength, 100));
        for (int j = 0; j < 3; ++j) {
            const QTextBlock label = table->cellAt(j, 0).firstCursorPosition().block();
            const QTextBlock value = table->cellAt(j, 1).firstCursorPosition().block();
            QCOMPARE(label.text(), kRows[size_t(j)].Label);
            QCOMPARE(value.text(), kRows[size_t(j)].Value);
            QVERIFY(label.begin().fragment().charFormat().font().bold());
            QCOMPARE(label.begin().fragment().charFormat().font().pointSizeF(), 9.0);
            QVERIFY(!value.begin().fragment().charFormat().font().bold());
        }

        // After the table (and the empty block that closes it): a line below
        // the table, three empty paragraphs, then the body.
        block = table->lastCursorPosition().block().next();
        QVERIFY(block.text().isEmpty());
        block = block.next();
        QVERIFY(block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        // The rule starts at the left edge and no higher than the table's bottom.
        QCOMPARE(doc->documentLayout()->blockBoundingRect(block).left(), 0.0);
        QVERIFY(doc->documentLayout()->blockBoundingRect(block).top() >=
                doc->documentLayout()->frameBoundingRect(table).bottom());
        QVERIFY(block.text().isEmpty());
        for (int i = 0; i < 3; ++i) {
            block = block.next();
            QVERIFY(block.text().isEmpty());
        }
        QCOMPARE(block.next().text(), QStringLiteral("Body line 1"));
        QCOMPARE(doc->lastBlock().text(), QStringLiteral("Body line 2"));
    }

    void indentsScaledOnceForThePrinter() {
        QTextDocument body;
        FillBody(body, 2);
        auto doc = BuildPrintDocument(body, kRows, QStringLiteral("s"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        SetUpMessagePrinter(printer);
        // Logical DPI over 96; a high-resolution PDF printer gives a factor above 2.
        const qreal factor = printer.logicalDpiX() / 96.0;
        QVERIFY(factor > 2);
        LayOutForPrinter(*doc, printer);
        LayOutForPrinter(*doc, printer);
        // Laid out twice, the margin is 8 times the factor once, not 8 times its square.
        QCOMPARE(doc->begin().next().blockFormat().leftMargin(), 8 * factor);
    }

    // With no rows, the printed document is exactly the body: no subject, no table and no rules.
    void noRowsNoHeaderBlock() {
        QTextDocument body;
        FillBody(body, 3);
        auto doc = BuildPrintDocument(body, {}, QStringLiteral("Unseen subject"));
        QCOMPARE(doc->toPlainText(), body.toPlainText());
        QVERIFY(doc->rootFrame()->childFrames().isEmpty());
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            QVERIFY(!b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    }

    void picturesComeAlong() {
        QTextDocument body;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        body.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:pic")), picture);
        QTextCursor(&body).insertImage(QStringLiteral("cid:pic"));
        auto doc = BuildPrintDocument(body, kRows, QStringLiteral("s"));
        // The body's image resource must also be available from the print document.
        QVERIFY(
            doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:pic"))).isValid());
    }

    void printedPdfHasHeaderSubjectAndPageNumbers() {
        QTextDocument body;
        // 220 lines make at least three A4 pages.
        FillBody(body, 220);
        auto doc = BuildPrintDocument(body, kRows, QStringLiteral("Quarterly figures"));
        const QString pdf = PrintToPdf(*doc, QStringLiteral("long.pdf"));
        QVERIFY(!pdf.isEmpty());
        // Kept for a look by eye when OSTREL_SHOT_DIR names a folder.
        const QByteArray shots = qgetenv("OSTREL_SHOT_DIR");
        if (!shots.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(shots) + QStringLiteral("/printed-message.pdf"));
            QVERIFY(QFile::copy(pdf, QString::fromLocal8Bit(shots) +
                                         QStringLiteral("/printed-message.pdf")));
        }
        const QStringList pages = PdfPages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        const int count = int(pages.size());
        // Every page's first non-blank line must be its own number out of the total.
        for (int i = 0; i < count; ++i) {
            const QString number = QStringLiteral("Page %1 of %2").arg(i + 1).arg(count);
            const QString first = FirstLine(pages[i]);
            // Above everything else, at the right.
            QCOMPARE(first.trimmed(), number);
        }
        // The number ends at the right edge of the print area (20 mm in from
        // the paper's edge) and stands 10 pixels (7.5 points) above it; the
        // rest of the page starts below the top margin.
        const qreal margin = 20 / 25.4 * 72;
        const std::vector<TPdfPage> boxes = PdfWords(pdf);
        QCOMPARE(int(boxes.size()), count);
        for (int i = 0; i < count; ++i) {
            const std::vector<TPdfWord>& words = boxes[size_t(i)].Words;
            QVERIFY(words.size() > 4);
            // The first four words are "Page", the number, "of" and the total, so word 3 is the
            // total whose box is checked.
            QCOMPARE(words[0].Text, QStringLiteral("Page"));
            QCOMPARE(words[3].Text, QString::number(count));
            const QRectF last = words[3].Box;
            // The total's right edge is within 1 point of the page width minus the margin.
            QVERIFY2(qAbs(last.right() - (boxes[size_t(i)].Size.width() - margin)) < 1.0,
                     qPrintable(QString::number(last.right())));
            QVERIFY2(qAbs(last.bottom() - (margin - 7.5)) < 2.5,
                     qPrintable(QString::number(last.bottom())));
            QVERIFY(words[0].Box.top() > 0);
            // Every word after the page number starts below the top margin, less a 1 point
            // tolerance.
            for (size_t w = 4; w < words.size(); ++w)
                QVERIFY2(words[w].Box.top() > margin - 1.0, qPrintable(words[w].Text));
        }
        // The subject is indented by 8 pixels (6 points), the table by 7.
        const auto firstWord = [&boxes](const QString& text) {
            for (const TPdfWord& word : boxes[0].Words)
                if (word.Text == text)
                    return word.Box;
            return QRectF();
        };
        const qreal subjectIndent = firstWord(QStringLiteral("Quarterly")).left() - margin;
        QVERIFY2(subjectIndent > 5 && subjectIndent < 7.5,
                 qPrintable(QString::number(subjectIndent)));
        const qreal labelIndent = firstWord(QStringLiteral("From:")).left() - margin;
        QVERIFY2(labelIndent > 4.5 && labelIndent < 7, qPrintable(QString::number(labelIndent)));
        const QString& one = pages[0];
        QVERIFY2(one.contains(QStringLiteral("Quarterly figures")), qPrintable(one));
        for (const TPrintHeaderRow& row : kRows) {
            // The label, then whitespace, then the value on the same line of page one.
            const QRegularExpression labelled(QRegularExpression::escape(row.Label) +
                                              QStringLiteral("\\s+") +
                                              QRegularExpression::escape(row.Value));
            QVERIFY2(one.contains(labelled), qPrintable(row.Label));
        }
        // The subject comes before the table, and the table before the body.
        QVERIFY(one.indexOf(QStringLiteral("Quarterly figures")) <
                one.indexOf(QStringLiteral("From:")));
        QVERIFY(one.indexOf(QStringLiteral("Date:")) < one.indexOf(QStringLiteral("Body line 1")));
        QVERIFY(pages.join(QString()).contains(QStringLiteral("Body line 220")));
    }

    void printedPdfWithoutRowsHasNoHeader() {
        QTextDocument body;
        FillBody(body, 5);
        auto doc = BuildPrintDocument(body, {}, QStringLiteral("Quarterly figures"));
        const QStringList pages = PdfPages(PrintToPdf(*doc, QStringLiteral("bare.pdf")));
        QCOMPARE(pages.size(), 1);
        QVERIFY(!pages[0].contains(QStringLiteral("Quarterly figures")));
        // Without rows, the page number is followed directly by the first body line.
        QCOMPARE(FirstLine(pages[0]).trimmed(), QStringLiteral("Page 1 of 1"));
        QStringList lines;
        for (const QString& line : pages[0].split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        QCOMPARE(lines.value(1), QStringLiteral("Body line 1"));
    }

    void pageRangePrintsThosePagesWithTheirNumbers() {
        QTextDocument body;
        FillBody(body, 220);
        auto doc = BuildPrintDocument(body, kRows, QStringLiteral("s"));
        // Set up like PrintToPdf's printer, so LayOutForPrinter gives the same page count the
        // printout will use.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setPageSize(QPageSize(QPageSize::A4));
        SetUpMessagePrinter(probe);
        const int count = LayOutForPrinter(*doc, probe);
        QVERIFY(count >= 3);
        const QStringList pages = PdfPages(PrintToPdf(*doc, QStringLiteral("range.pdf"), 2, 3));
        // Printing pages 2 to 3 gives two pages, each numbered against the full count.
        QCOMPARE(pages.size(), 2);
        QCOMPARE(FirstLine(pages[0]).trimmed(), QStringLiteral("Page 2 of %1").arg(count));
        QCOMPARE(FirstLine(pages[1]).trimmed(), QStringLiteral("Page 3 of %1").arg(count));
    }

    // The whole road through the print dialog, answered with "print to
    // file": the PDF's title is the job title.
    void printMessageThroughTheDialog() {
        const QString pdf = QString::fromStdString((env.dir.path() / "dialog.pdf").string());
        bool answered = false;
        bool toFileChosen = false;
        QTimer answer;
        answer.setInterval(100);
        // Every 100 ms, looks for a modal print dialog and handles it once. The last printer entry
        // is taken as printing to a file, which is accepted only if it switches the printer to
        // PDF; otherwise the dialog is rejected.
        connect(&answer, &QTimer::timeout, this, [&]() {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            // Never a real printer: the dialog's "print to file" entry or nothing.
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            // Both widgets are looked up by object name; if either is missing, the dialog is
            // rejected.
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            const int toFile = printers ? printers->count() - 1 : -1;
            if (toFile < 0 || !fileName) {
                dialog->reject();
                return;
            }
            printers->setCurrentIndex(toFile);
            toFileChosen = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
            if (!toFileChosen) {
                dialog->reject();
                return;
            }
            fileName->setText(pdf);
            dialog->accept();
        });
        answer.start();
        // After 20 s any modal widget still open is closed, so a dialog that was never answered
        // cannot hang the test.
        QTimer::singleShot(20000, this, []() {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QTextDocument body;
        FillBody(body, 20);
        const QString subject(70, u'q');
        // The 70-character subject gives a truncated title, which is compared below with the PDF's
        // Title line.
        PrintMessage(nullptr, body, kRows, subject,
                     env.StoreMessage(10, "Subject: q\r\n\r\nq\r\n"));
        // The timer must have reached the dialog before PrintMessage returned.
        QVERIFY(answered);
        if (!toFileChosen)
            QSKIP("this print dialog offers no printing to a file");
        QVERIFY(QFile::exists(pdf));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        // Matches the whole Title line, so a longer or untruncated title fails.
        const QRegularExpression title(QStringLiteral("^Title:\\s+") +
                                           QRegularExpression::escape(PrintJobTitle(subject)) +
                                           QStringLiteral("$"),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(title), qPrintable(text));
        QCOMPARE(FirstLine(PdfPages(pdf).value(0)).trimmed(), QStringLiteral("Page 1 of 1"));
    }

    void printMessageNeedsFileAndDocument() {
        // Either guard failing would open the print dialog; close it so the
        // test ends and tell.
        bool dialogShown = false;
        // Every 200 ms, any modal widget is recorded and closed, so a wrongly opened dialog ends
        // the test instead of blocking it.
        QTimer watchdog;
        watchdog.setInterval(200);
        connect(&watchdog, &QTimer::timeout, this, [&dialogShown]() {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogShown = true;
                modal->close();
            }
        });
        watchdog.start();
        QTextDocument body;
        FillBody(body, 2);
        // Points at a message file that does not exist.
        PrintMessage(nullptr, body, kRows, QStringLiteral("s"),
                     env.dir.wide() + u"/UserData/Incoming/404.msg");
        QTextDocument empty;
        // A stored message exists, but the body is empty.
        PrintMessage(nullptr, empty, kRows, QStringLiteral("s"),
                     env.StoreMessage(9, "Subject: s\r\n\r\nx\r\n"));
        QVERIFY(!dialogShown);
    }
};

QTEST_MAIN(MessagePrintingTest)
#include "MessagePrintingTest.moc"
