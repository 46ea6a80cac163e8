// Tables nested deeper than the view lays out lose their tags; nothing else
// in the HTML changes.
#include "reading/HtmlNesting.h"
#include "support/QtTestSupport.h"

#include <QtTest>

class HtmlNestingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    // These rows run with a cap of two. At the third level the tags table, thead, tbody, tr, th,
    // td, caption, colgroup and col are dropped, in any letter case, while their text stays.
    void capped_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("capped");
        const QString t2 = "<table><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>";
        QTest::newRow("within the cap") << t2 << t2;
        QTest::newRow("third level dropped")
            << "<table><tr><td>a<table><tr><td>b<TABLE border=1><TR><TD>c</TD></TR></TABLE>"
               "</td></tr></table></td></tr></table>"
            << "<table><tr><td>a<table><tr><td>bc</td></tr></table></td></tr></table>";
        QTest::newRow("all table tags of the deep level")
            << "<table><table><table><thead><tr><th>h</th></tr></thead><tbody><caption>c"
               "</caption><colgroup><col></colgroup></tbody></table></table></table>"
            << "<table><table>hc</table></table>";
        // A ">" inside a quoted attribute value does not end the tag, so the whole third-level tag
        // is removed.
        QTest::newRow("quoted > in an attribute")
            << "<table><table><table title=\"a>b\">x</table></table></table>"
            << "<table><table>x</table></table>";
        // Text inside comments and style elements does not count as markup, so the table tags in
        // them add no depth and stay.
        QTest::newRow("comments and style text are not markup")
            << "<!--<table><table><table>--><style>td{}<table><table><table></style>x"
            << "<!--<table><table><table>--><style>td{}<table><table><table></style>x";
        QTest::newRow("stray closing tags") << "</table></td>x<td>"
                                            << "</table></td>x<td>";
        // A tag left open at the end of the input is dropped as well when it would be the third
        // level.
        QTest::newRow("unclosed tag at the end") << "<table><table><table"
                                                 << "<table><table>";
        // Only whole tag names match: "tablex" is not a table.
        QTest::newRow("other tags stay") << "<tablex><p>t</p>"
                                         << "<tablex><p>t</p>";
    }
    void capped() {
        QFETCH(QString, html);
        QFETCH(QString, capped);
        QCOMPARE(QString::fromStdU16String(CapTableNesting(html.toStdU16String(), 2)), capped);
    }
};

QTEST_GUILESS_MAIN(HtmlNestingTest)
#include "HtmlNestingTest.moc"
