// One-cell tables that draw nothing become plain blocks, so the view lays
// out their text a screen at a time; every table that shows something of
// its own stays a table.
#include "reading/WrapperTables.h"
#include "reading/DocumentBuilder.h"
#include "support/QtTestSupport.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

// Qt Test runs each private slot as a test; a slot named X_data supplies the rows for slot X, and
// init runs before each test function and each data row.
class WrapperTablesTest : public QObject {
    Q_OBJECT
private slots:
    // Because init runs before each case, FailOnUnexpectedWarnings is set up afresh for every row
    // and test function.
    void init() { FailOnUnexpectedWarnings(); }

    // Each row pairs input HTML with the text UnwrapPlainCellTables must return; a row whose two
    // columns are equal says the input must come back unchanged.
    void unwrapped_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("result");
        // Every presentational attribute of the table, row and cell goes with the wrapper here,
        // even align=center, which on its own keeps a table in the list below; the CR LF after the
        // start tag stays inside the new div.
        QTest::newRow("newsletter wrapper")
            << "a<TABLE width=\"100%\" border=0 cellpadding='0' cellspacing=\"0\" align=center>\r\n"
               "<tbody><TR valign=top><TD class=x>b<p>c</p></TD></TR></tbody></TABLE>d"
            << "a<div>\r\n"
               "b<p>c</p></div>d";
        // The row and cell end tags and the table end tag are implied, and the one cell still
        // becomes a div.
        QTest::newRow("optional closing tags left out") << "<table><tr><td>b</table>"
                                                        << "<div>b</div>";
        // Both levels unwrap, inner and outer, and role=presentation on the inner table does not
        // stop it.
        QTest::newRow("nested wrappers, both")
            << "<table><tr><td><table role=presentation><tr><td>b</td></tr></table></td></tr>"
               "</table>"
            << "<div><div>b</div></div>";
        // The outer table has two cells, so it stays; only the one-cell table inside the second
        // cell becomes a div.
        QTest::newRow("wrapper inside a real table")
            << "<table><tr><td>a</td><td><table><tr><td>b</td></tr></table></td></tr></table>"
            << "<table><tr><td>a</td><td><div>b</div></td></tr></table>";
        // A td inside a comment or inside style text is not a second cell, and the comment and
        // style element are carried into the div unchanged.
        QTest::newRow("comments and style text are not markup")
            << "<table><tr><!--<td>--><td><style><td>x</style>b</td></tr></table>"
            << "<div><!--<td>--><style><td>x</style>b</div>";

        // Each entry breaks exactly one condition for unwrapping: a second cell or row, a header
        // cell, a caption, a colour, a cell style, a border, a fixed width, alignment, padding,
        // row or tbody attributes, stray text or a block before the row, a cell with no row, a
        // missing end tag, or an end tag with no start.
        const QStringList kept = {
            "<table><tr><td>a</td><td>b</td></tr></table>",
            "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>",
            "<table><tr><th>a</th></tr></table>",
            "<table><caption>c</caption><tr><td>a</td></tr></table>",
            "<table bgcolor=\"#eeeeee\"><tr><td>a</td></tr></table>",
            "<table><tr><td style=\"color:red\">a</td></tr></table>",
            "<table border=1><tr><td>a</td></tr></table>",
            "<table width=600><tr><td>a</td></tr></table>",
            "<table align=center><tr><td>a</td></tr></table>",
            "<table cellpadding=20><tr><td>a</td></tr></table>",
            "<table><tr><td align=center>a</td></tr></table>",
            "<table><tr bgcolor=red><td>a</td></tr></table>",
            "<table><tbody style=\"x\"><tr><td>a</td></tr></tbody></table>",
            "<table>stray<tr><td>a</td></tr></table>",
            "<table><p>x</p><tr><td>a</td></tr></table>",
            "<table><td>a</td></table>",
            "<table><tr><td>a</td></tr>",
            "</table><tr><td>a",
        };
        // The HTML itself names the row, so a failing case shows which markup was wrongly
        // rewritten.
        for (const QString& html : kept)
            QTest::newRow(qPrintable("kept: " + html)) << html << html;
    }
    void unwrapped() {
        QFETCH(QString, html);
        QFETCH(QString, result);
        // UnwrapPlainCellTables works on std::u16string, so the QString is converted both ways
        // before comparing.
        QCOMPARE(QString::fromStdU16String(UnwrapPlainCellTables(html.toStdU16String())), result);
    }

    // What the view gets: the wrapper's text in the document's own flow,
    // and a table that shows something still a table.
    void documentHasNoWrapperTable() {
        QTextDocument document;
        {
            // The builder is scoped so that it is destroyed before the document is examined.
            TDocumentBuilder builder(document);
            builder.AddHtml(u"<table width=\"100%\"><tr><td><p>one</p><p>two</p></td></tr></table>"
                            u"<table bgcolor=\"#eeeeee\"><tr><td>three</td></tr></table>");
        }
        // Only direct child frames of the root count: the unwrapped first table must add none, the
        // coloured second table exactly one.
        int tables = 0;
        for (QTextFrame* frame : document.rootFrame()->childFrames())
            tables += qobject_cast<QTextTable*>(frame) ? 1 : 0;
        QCOMPARE(tables, 1);
        // The document's first block holds "one", so the first wrapper's first paragraph sits in
        // the document's own flow.
        QCOMPARE(document.rootFrame()->firstCursorPosition().block().text(), QString("one"));
        QVERIFY(document.toPlainText().contains("two"));
        QVERIFY(document.toPlainText().contains("three"));
    }
};

QTEST_MAIN(WrapperTablesTest)
#include "WrapperTablesTest.moc"
