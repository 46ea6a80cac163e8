// The viewer's document: the message's own pictures, web pictures noted for
// the loader, placeholders, and received HTML that tries to reach local
// files or nests deeper than the view can lay out.
#include "reading/MessageDocument.h"
#include "reading/DocumentBuilder.h"
#include "reading/MessageBrowser.h"
#include "reading/ReadingTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<TMimeMessage> Message(const std::string& bytes) {
    auto m = std::make_shared<TMimeMessage>();
    m->LoadFromString(bytes);
    return m;
}

std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/messages/" + name));
}

std::string HtmlMessage(const std::string& html) {
    return "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n";
}

// Builds the document of the message's HTML as the viewer does and lays it
// out and paints it in a view, so that every picture and style sheet it
// names is asked for.
struct Shown {
    std::shared_ptr<TMimeMessage> message;
    TMessageBrowser view;
    TMessageDocument* document;
    QStringList remote;

    // Hooks the remote callback before any HTML is added, so web pictures noted while building or
    // painting are all caught. Adds the body when the message has no parts, otherwise only its
    // Text parts in order, then sizes placeholders once all HTML is in. Finally it sets the
    // document, resizes the view and grabs it, which lays out and paints.
    explicit Shown(const std::string& bytes) : message(Message(bytes)) {
        // The view is the document's parent, so the document lives and dies with the view.
        document = new TMessageDocument(message, &view);
        // The lambda keeps `this`, so a Shown must stay where it was built while the document can
        // still call back.
        document->RemotePictureWanted = [this](const QString& s) { remote << s; };
        TDocumentBuilder builder(*document);
        TMimeMessage& m = *message;
        if (m.Parts().empty())
            builder.AddHtml(Utf8ToWide(JoinBody(m.Body())));
        for (const TMimePart& p : m.Parts())
            if (p.Kind == TMimePartKind::Text)
                builder.AddHtml(Utf8ToWide(JoinBody(p.Lines)));
        document->SizePlaceholders();
        view.setDocument(document);
        view.resize(560, 400);
        // Rendering offscreen runs layout and painting, which is when the document is asked for
        // each resource.
        view.grab();
    }
    // Puts "\n" after every line, the last one included; no lines give an empty string.
    static std::string JoinBody(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines)
            s += l + "\n";
        return s;
    }
    // Asks the document for an image resource by name; anything that isn't a QImage comes back as
    // a null image.
    QImage Picture(const QString& name) const {
        return qvariant_cast<QImage>(document->resource(QTextDocument::ImageResource, QUrl(name)));
    }
};

// Reports every open or read of the files of a folder.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder) {
        // Non-blocking, so the read loop in Touched ends once no events are queued instead of
        // waiting.
        fd_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~FolderWatch() { close(fd_); }
    // The names of the files touched since the last call.
    QStringList Touched() {
        QStringList names;
        // Aligned for inotify_event so the cast below is aligned. Reads until read returns
        // nothing; each record is the header plus `len` bytes of name.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // Events for files in the folder carry their name; a record with no name is about
                // the watched folder itself.
                names << (e->len ? QString::fromUtf8(e->name) : QStringLiteral("(folder)"));
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};

// Makes the given folder the current directory until the object is destroyed, then goes back to
// the one saved before.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& dir) : old_(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    ~ScopedCurrentDir() { QDir::setCurrent(old_); }

private:
    QString old_;
};

// Encodes an 8 x 8 solid red image as PNG bytes in memory.
QByteArray RedPng() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return bytes;
}

// Returns at the first pixel that is exactly pure red; any other colour, including near-red, does
// not count.
bool HasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red))
                return true;
    return false;
}

} // namespace

class MessageDocumentTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function.
    void init() { FailOnUnexpectedWarnings(); }

    void contentIdPictureWithCidPrefixFoundInBrackets() {
        Shown shown(Fixture("viewer-html-cid.eml"));
        const QImage lake = shown.Picture(QStringLiteral("cid:lake@example.org"));
        QCOMPARE(lake.size(), QSize(48, 32));
        QCOMPARE(lake.pixelColor(10, 10), QColor(40, 90, 200));
    }

    void pictureByContentLocation() {
        Shown shown(Fixture("mime-related.eml"));
        QCOMPARE(shown.Picture(QStringLiteral("http://example.com/a.gif")).size(), QSize(1, 1));
        QCOMPARE(shown.Picture(QStringLiteral("cid:logo@example.ru")).size(), QSize(1, 1));
        // Found in the message, so not wanted from the web.
        QVERIFY(shown.remote.isEmpty());
    }

    // A cid prefix in any case is dropped and paired quotes are stripped. A lone leading quote is
    // kept as it is, and web addresses pass through unchanged.
    void sourceInQuotesAndAnyCaseOfCid() {
        QCOMPARE(PictureSourceKey(QStringLiteral("'cid:a@b'")), QStringLiteral("a@b"));
        QCOMPARE(PictureSourceKey(QStringLiteral("CID:a@b")), QStringLiteral("a@b"));
        QCOMPARE(PictureSourceKey(QStringLiteral("'x")), QStringLiteral("'x"));
        QCOMPARE(PictureSourceKey(QStringLiteral("http://a/b")), QStringLiteral("http://a/b"));
    }

    void webPicturesWantedInOrderWithPlaceholdersOfTheirSize() {
        Shown shown(Fixture("viewer-html-cid.eml"));
        QCOMPARE(shown.remote.first(), QStringLiteral("http://pics.example.com/a.png"));
        QVERIFY(shown.remote.contains(QStringLiteral("https://secure.example.com/b.png")));
        const QImage sized = shown.Picture(QStringLiteral("http://pics.example.com/a.png"));
        QCOMPARE(sized.size(), QSize(60, 30));
        QCOMPARE(sized.pixelColor(30, 15), QColor(Qt::white));
        // A dotted border marks some top-edge pixels but not all, so the count must be above 10
        // and below 60.
        int dots = 0; // along the top edge
        for (int x = 0; x < sized.width(); ++x)
            dots += sized.pixelColor(x, 0) != QColor(Qt::white);
        QVERIFY(dots > 10 && dots < sized.width());
        // A name the HTML never used, here the same address in upper case, gets the default
        // placeholder size.
        QCOMPARE(shown.Picture(QStringLiteral("HTTP://PICS.EXAMPLE.COM/A.PNG")).size(),
                 TMessageDocument::DefaultPlaceholderSize);
    }

    // A downloaded picture is drawn in its placeholder's place: at the size
    // the message gives it, without laying the document out again when it
    // gives both sides (only that place is painted again), and at a size
    // from the picture itself otherwise.
    void downloadedPictureTakesItsPlace_data() {
        QTest::addColumn<QString>("sides");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<bool>("laidOutAgain");
        // With only a width, the height follows the 40 x 20 picture's ratio: 60 / 40 * 20 = 30.
        // With no sides, the picture's own 40 x 20 is used.
        QTest::newRow("both sides") << "width=\"60\" height=\"30\"" << QSize(60, 30) << false;
        QTest::newRow("width only") << "width=\"60\"" << QSize(60, 30) << true;
        QTest::newRow("none") << "" << QSize(40, 20) << true;
    }
    void downloadedPictureTakesItsPlace() {
        QFETCH(QString, sides);
        QFETCH(QSize, drawn);
        QFETCH(bool, laidOutAgain);
        const QString address = QStringLiteral("http://x.example/a.png");
        Shown shown(HtmlMessage("<p>Above</p><p><img src=\"" + address.toStdString() + "\" " +
                                sides.toStdString() + "></p><p>Below</p>"));
        QAbstractTextDocumentLayout* layout = shown.document->documentLayout();
        const QSizeF before = layout->documentSize();
        QSignalSpy repaints(layout, &QAbstractTextDocumentLayout::update);
        QSignalSpy sizes(layout, &QAbstractTextDocumentLayout::documentSizeChanged);
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);

        // The first call shows the picture and returns true; a second call for the same address
        // returns false.
        QVERIFY(shown.document->ShowDownloadedPicture(address, red));
        QVERIFY(!shown.document->ShowDownloadedPicture(address, red)); // shown already
        // Asking for the size runs any pending layout, so a size change would be signalled before
        // the checks.
        layout->documentSize();
        // Laid out again or not, the size drawn tells (a placeholder with no
        // side given is 20 x 20).
        if (!laidOutAgain) {
            QVERIFY(sizes.isEmpty());
            QCOMPARE(layout->documentSize(), before);
        }

        // Joins every strongly red pixel into one bounding rectangle, with thresholds that allow
        // for blended edges.
        const QImage view = shown.view.viewport()->grab().toImage();
        QRect found;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const QColor c = view.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    found |= QRect(x, y, 1, 1);
            }
        QCOMPARE(found.size(), drawn);
        if (!laidOutAgain) {
            QVERIFY(!repaints.isEmpty());
            // The last repaint area must cover the drawn picture, which shows that only its place
            // was painted again.
            QVERIFY(repaints.last().at(0).toRectF().contains(QRectF(found)));
        }
    }

    void hugePlaceholderSizesAreKeptSane() {
        Shown shown(
            HtmlMessage("<img src=\"http://x.example/p\" width=\"90000\" height=\"90000\">"));
        const QImage p = shown.Picture(QStringLiteral("http://x.example/p"));
        QVERIFY(!p.isNull());
        // A requested 90000 x 90000 still gives a usable image, but no side may exceed 2048.
        QVERIFY(p.width() <= 2048 && p.height() <= 2048);
    }

    // Safe form: received HTML never makes the program open a local file,
    // by absolute path, file URL, relative path, style sheet or background.
    void hostileHtmlReadsNoLocalFile_data() {
        QTest::addColumn<QString>("html");
        QTest::newRow("absolute path") << "<img src=\"%1/secret.png\">";
        QTest::newRow("file url") << "<img src=\"file://%1/secret.png\">";
        QTest::newRow("relative path") << "<img src=\"secret.png\" width=\"8\">";
        QTest::newRow("cid of a path") << "<img src=\"cid:%1/secret.png\">";
        QTest::newRow("quoted path") << "<img src=\"'%1/secret.png'\">";
        QTest::newRow("style sheet link")
            << "<link rel=\"stylesheet\" href=\"%1/secret.css\"><p>t</p>";
        QTest::newRow("relative style sheet")
            << "<link rel=\"stylesheet\" href=\"secret.css\"><p>t</p>";
        QTest::newRow("style sheet import")
            << "<style>@import url(file://%1/secret.css);</style><p>t</p>";
        QTest::newRow("body background") << "<body background=\"%1/secret.png\"><p>t</p></body>";
        QTest::newRow("table background") << "<table background=\"secret.png\"><tr><td "
                                             "background=\"%1/secret.png\">t</td></tr></table>";
        QTest::newRow("css background")
            << "<p style=\"background-image: url(%1/secret.png)\">t</p>";
        QTest::newRow("fifo") << "<img src=\"%1/pipe\"><img src=\"pipe\">";
        QTest::newRow("device") << "<img src=\"/dev/zero\"><img src=\"file:///dev/zero\">";
    }
    void hostileHtmlReadsNoLocalFile() {
        QFETCH(QString, html);
        TempDir dir;
        // Both files are red, so anything read from them would show up in the grab checked below.
        WriteFileBytes(dir / "secret.png", RedPng().toStdString());
        WriteFileBytes(dir / "secret.css", "p { color: #ff0000; background-color: #ff0000; }");
        // Opening a pipe for reading would wait for a writer for ever.
        QCOMPARE(mkfifo((dir / "pipe").c_str(), 0600), 0);
        // Relative names in the HTML would resolve into this folder.
        ScopedCurrentDir cwd(QString::fromStdString(dir.path().string()));
        // Starts watching only after the files and pipe exist, so writing them causes no events.
        FolderWatch watch(dir.path());
        // Every %1 becomes the folder's absolute path.
        const QString page = QString(html).replace(QStringLiteral("%1"),
                                                   QString::fromStdString(dir.path().string()));
        Shown shown(HtmlMessage(page.toStdString()));
        QVERIFY(!HasRed(shown.view.grab().toImage()));
        QCOMPARE(watch.Touched(), QStringList());
        QVERIFY(shown.remote.isEmpty());
    }

    // The view itself never goes to a source: not by setSource, not by its
    // history.
    void viewNeverLoadsASource() {
        TempDir dir;
        WriteFileBytes(dir / "page.html", "<p>SECRET PAGE</p>");
        FolderWatch watch(dir.path());
        TMessageBrowser view;
        // Points the view at a real local page, then reload and home try the history too.
        view.setSource(QUrl::fromLocalFile(QString::fromStdString((dir / "page.html").string())));
        view.reload();
        view.home();
        QVERIFY(!view.toPlainText().contains(QStringLiteral("SECRET")));
        QCOMPARE(watch.Touched(), QStringList());
        QVERIFY(view.searchPaths().isEmpty());
        QVERIFY(!view.openLinks());
        QVERIFY(!view.openExternalLinks());
    }

    // Ten thousand nested tables exhaust the layout's stack unless the
    // nesting is capped; the text inside stays.
    void tenThousandNestedTablesAreShown() {
        // Builds 10000 nested table, row and cell openings around the text, then closes them all.
        std::string html;
        for (int i = 0; i < 10000; ++i)
            html += "<table><tr><td>";
        html += "DEEP TEXT";
        for (int i = 0; i < 10000; ++i)
            html += "</td></tr></table>";
        Shown shown(HtmlMessage(html));
        QVERIFY(shown.document->toPlainText().contains(QStringLiteral("DEEP TEXT")));
    }

    void plainTextLinksAreAnchors() {
        // Built with no message, since only plain text is added.
        TMessageDocument document(nullptr);
        TDocumentBuilder builder(document);
        // The "\n" splits the text into two blocks. The anchors expected below keep the trailing
        // full stop in the address, and the mail address's href is the bare text.
        builder.AddPlainText(u"Write to anna@example.org or see www.example.net.\nsecond line");
        QCOMPARE(document.blockCount(), 2);
        QStringList anchors;
        // Walks the fragments of the first block only.
        for (auto it = document.begin().begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().text() + u'>' + it.fragment().charFormat().anchorHref();
        QCOMPARE(anchors, (QStringList{QStringLiteral("anna@example.org>anna@example.org"),
                                       QStringLiteral("www.example.net.>www.example.net.")}));
        QCOMPARE(document.begin().text(),
                 QStringLiteral("Write to anna@example.org or see www.example.net."));
    }

    void htmlTakesTheDefaultFonts() {
        TMessageDocument document(nullptr);
        TDocumentBuilder builder(document);
        builder.AddHtml(u"<p>text</p><pre>code</pre>");
        // The document defaults are Tahoma 12 pt, while preformatted text gets Courier New 10 pt.
        QCOMPARE(document.defaultFont().family(), QStringLiteral("Tahoma"));
        QCOMPARE(document.defaultFont().pointSize(), 12);
        QTextBlock code = document.begin().next();
        QCOMPARE(code.text(), QStringLiteral("code"));
        const QTextCharFormat f = code.begin().fragment().charFormat();
        QCOMPARE(f.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
        QCOMPARE(f.fontPointSize(), 10.0);
    }
};

QTEST_MAIN(MessageDocumentTest)
#include "MessageDocumentTest.moc"
