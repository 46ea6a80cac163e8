// Link detection in plain text and what a click on a link may open.
#include "reading/LinkTarget.h"
#include "reading/PlainTextLinks.h"
#include "support/QtTestSupport.h"

#include <QtTest>

namespace {

// The runs of a line written as text: links in [brackets].
QString Marked(const std::u16string& line) {
    // Joins the runs back into one string, wrapping each link run in square brackets, so one
    // string comparison checks both where the runs split and which ones are links.
    QString out;
    for (const TTextRun& run : SplitLinks(line)) {
        // Start and Length index UTF-16 code units of the line, so substr takes exactly the text
        // of the run.
        const QString piece = QString::fromStdU16String(line.substr(run.Start, run.Length));
        out += run.Link ? u'[' + piece + u']' : piece;
    }
    return out;
}

} // namespace

class LinksTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and before each data row, so this setup holds
    // for every case below.
    void init() { FailOnUnexpectedWarnings(); }

    // Each row gives a line and the same line with its detected links in brackets.
    void detection_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("marked");
        QTest::newRow("no link") << "Just some words."
                                 << "Just some words.";
        QTest::newRow("empty") << ""
                               << "";
        // The example of the viewer's rules: leading words, the address
        // exactly, two words, the web name with its full stop.
        QTest::newRow("address then web name")
            << "Write to anna@example.org or see www.example.net."
            << "Write to [anna@example.org] or see [www.example.net.]";
        // The full stop stays inside the link here, and only the following space ends it.
        QTest::newRow("full stop does not end a link") << "see www.example.org/agenda. and"
                                                       << "see [www.example.org/agenda.] and";
        QTest::newRow("address reaches back to a separator") << "mail:<bob.smith@example.org>"
                                                             << "mail:<[bob.smith@example.org]>";
        // None of these characters stops the address from reaching back, except the last one: only
        // "l@m" after "}" becomes the link.
        QTest::newRow("separators before the address") << "(x)y#a$b%c&d'e*f/g?h[i{j|k}l@m"
                                                       << "(x)y#a$b%c&d'e*f/g?h[i{j|k}[l@m]";
        QTest::newRow("link-ending characters")
            << "http://a.b!http://c.d\"http://e.f'http://g.h*http://i.j<http://k.l>"
            << "[http://a.b]![http://c.d]\"[http://e.f]'[http://g.h]*[http://i.j]<[http://k.l]>";
        QTest::newRow("more endings") << "www.a[www.b\\www.c]www.d{www.e|www.f}"
                                      << "[www.a][[www.b]\\[www.c]][www.d]{[www.e]|[www.f]}";
        QTest::newRow("https before http") << "go https://x.y/p?q=1 now"
                                           << "go [https://x.y/p?q=1] now";
        QTest::newRow("ftp") << "files on ftp://ftp.example.org/pub"
                             << "files on [ftp://ftp.example.org/pub]";
        QTest::newRow("several links in one line")
            << "http://a.example and http://b.example and www.c.example"
            << "[http://a.example] and [http://b.example] and [www.c.example]";
        // Mend: the text before an address is searched too.
        QTest::newRow("web name before an address is a link")
            << "www.a.com x@y.org www.b.com"
            << "[www.a.com] [x@y.org] [www.b.com]";
        QTest::newRow("http before https") << "http://a.b https://c.d"
                                           << "[http://a.b] [https://c.d]";
        // "@" is tried first, so the address takes the text after the "/";
        // what is left before it is searched on its own.
        QTest::newRow("address inside a web address") << "http://user@host.example/x"
                                                      << "[http://][user@host.example/x]";
        // A lone "@" with spaces on both sides still becomes a one-character link.
        QTest::newRow("at sign alone") << "a @ b"
                                       << "a [@] b";
        QTest::newRow("markers are case-sensitive") << "WWW.EXAMPLE.ORG"
                                                    << "WWW.EXAMPLE.ORG";
        QTest::newRow("link at line end") << "end: www.x.org"
                                          << "end: [www.x.org]";
        // A tab is not a link-ending character, so the link runs on through "b" to the end of the
        // line.
        QTest::newRow("tab does not end a link") << "www.a.org\tb"
                                                 << "[www.a.org\tb]";
    }
    void detection() {
        QFETCH(QString, line);
        QFETCH(QString, marked);
        // The QString from the table is turned into std::u16string because SplitLinks and Marked
        // take that type.
        QCOMPARE(Marked(line.toStdU16String()), marked);
    }

    // Checks that the runs follow each other with no gap or overlap, that none is empty, and that
    // together they reach the line's end.
    void runsCoverTheLineExactly() {
        const std::u16string line = u"a@b c www.d e@f http://g";
        std::size_t next = 0;
        for (const TTextRun& run : SplitLinks(line)) {
            QCOMPARE(run.Start, next);
            QVERIFY(run.Length > 0);
            next += run.Length;
        }
        QCOMPARE(next, line.size());
    }

    // Many links in one long line: each piece is searched once.
    void longLineOfLinksStaysLinear() {
        std::u16string line;
        for (int i = 0; i < 50000; ++i)
            line += u"a@b www.c ";
        QCOMPARE(SplitLinks(line).size(), static_cast<std::size_t>(2 * 50000 * 2));
    }

    // Each row gives a clicked link and the URL string that would be opened. An empty string means
    // LinkToOpen refuses the link.
    void click_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        QTest::newRow("http") << "http://example.com/a"
                              << "http://example.com/a";
        QTest::newRow("https") << "https://example.com/"
                               << "https://example.com/";
        QTest::newRow("ftp") << "ftp://ftp.example.org/pub"
                             << "ftp://ftp.example.org/pub";
        // The scheme and host come back in lowercase, but the path keeps its capital "X".
        QTest::newRow("capitals") << "HTTP://EXAMPLE.COM/X"
                                  << "http://example.com/X";
        QTest::newRow("www opened as http") << "www.example.net."
                                            << "http://www.example.net.";
        QTest::newRow("WWW in capitals") << "WWW.Example.net"
                                         << "http://www.example.net";
        // One pair of single quotes around the link is stripped, but two pairs are refused in the
        // next row.
        QTest::newRow("quotes removed") << "'http://example.com'"
                                        << "http://example.com";
        QTest::newRow("one pair only") << "''http://example.com''"
                                       << "";
        // E-mail addresses, mailto links and web links with a user part before "@" are all
        // refused.
        QTest::newRow("address") << "anna@example.org"
                                 << "";
        QTest::newRow("mailto") << "mailto:anna@example.org"
                                << "";
        QTest::newRow("address in web link") << "http://user@example.com"
                                             << "";
        // Of the schemes tried here, only http, https and ftp are opened.
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("program path") << "/usr/bin/xterm"
                                      << "";
        QTest::newRow("relative") << "setup.sh"
                                  << "";
        QTest::newRow("other scheme") << "smb://server/share"
                                      << "";
        // A scheme followed by an empty host is refused even though the scheme itself is allowed.
        QTest::newRow("scheme without host") << "http:///etc/passwd"
                                             << "";
        QTest::newRow("space inside") << "http://a.example/ -e x"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void click() {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        const QUrl url = LinkToOpen(target);
        // An empty QUrl is compared as an empty string, so rows expecting "" check that nothing
        // would be opened.
        QCOMPARE(url.isEmpty() ? QString() : url.toString(), opened);
    }
};

// Builds main with a QCoreApplication and no GUI, then runs every test slot of LinksTest.
QTEST_GUILESS_MAIN(LinksTest)
#include "LinksTest.moc"
