// Which parts make a message's body, in which charset, and which attached
// pictures are shown under it.
#include "core/CodePage.h"
#include "reading/BodyCharset.h"
#include "reading/MessageBody.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"

#include <QtTest>

namespace {

// Reads a fixture message's raw bytes from the source tree.
std::string Fixture(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/messages/" + name));
}

// The body as "H:" / "P:" pieces joined by " | ".
QString Pieces(const std::string& bytes) {
    TMimeMessage message;
    message.LoadFromString(bytes);
    // Each body text becomes "H:" or "P:" followed by its text, with surrounding whitespace
    // trimmed. A message with no body text gives an empty string.
    QStringList out;
    for (const TBodyText& t : BodyTexts(message))
        out << (t.Html ? QStringLiteral("H:") : QStringLiteral("P:")) +
                   QString::fromStdU16String(t.Text).trimmed();
    return out.join(QStringLiteral(" | "));
}

// A one-part message with no Content-Transfer-Encoding header, so `body` is carried byte for byte.
std::string Single(const std::string& type, const std::string& body) {
    return "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
}

// A Cyrillic text that KOI8-R, windows-1251 and UTF-8 can each encode.
const QString Privet = QStringLiteral("Привет, мир");

} // namespace

class BodyRulesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void parts_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("pieces");
        QTest::newRow("alternative shows only the HTML") << "viewer-alternative.eml"
                                                         << "H:<p>HTML VERSION</p>";
        QTest::newRow("mixed shows both in part order") << "viewer-mixed.eml"
                                                        << "P:FIRST PLAIN | H:<p>SECOND HTML</p>";
        QTest::newRow("alternative inside mixed: its HTML, and the other text")
            << "viewer-nested-alternative.eml"
            << "H:<p>ALT HTML</p> | P:OUTER NOTE";
        QTest::newRow("single plain part") << "viewer-utf8-capitals.eml"
                                           << "P:" + Privet + " €";
    }
    void parts() {
        QFETCH(QString, fixture);
        QFETCH(QString, pieces);
        QCOMPARE(Pieces(Fixture(fixture.toStdString())), pieces);
    }

    // The alternative has a text/enriched part but no HTML one, so the plain part is chosen and
    // the enriched one is not shown.
    void alternativeWithoutHtmlShowsThePlainText() {
        const std::string m = "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
                              "boundary=a\r\n\r\n--a\r\nContent-Type: text/plain\r\n\r\nONE\r\n"
                              "--a\r\nContent-Type: text/enriched\r\n\r\nTWO\r\n--a--\r\n";
        QCOMPARE(Pieces(m), QStringLiteral("P:ONE"));
    }

    void messageItselfWhenNoPartShows() {
        QCOMPARE(Pieces(Single("text/html; charset=utf-8", "<b>x</b>")),
                 QStringLiteral("H:<b>x</b>"));
        // A single part that is not text gives no body text, so Pieces returns an empty QString.
        QCOMPARE(Pieces(Single("image/png", "xyz")), QString());
    }

    // Mend: a declared charset decodes the text whatever the code page is.
    void charsets_data() {
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("text");
        QTest::newRow("KOI8-R") << QByteArray("koi8-r") << Privet;
        QTest::newRow("UTF-8 in capitals") << QByteArray("UTF-8") << Privet;
        QTest::newRow("windows-1251") << QByteArray("windows-1251") << Privet;
        QTest::newRow("ISO-8859-2")
            << QByteArray("ISO-8859-2") << QStringLiteral("Zażółć gęślą jaźń");
        QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << QStringLiteral("日本語のメール");
        QTest::newRow("GB18030") << QByteArray("GB18030") << QStringLiteral("中文邮件");
    }
    void charsets() {
        QFETCH(QByteArray, charset);
        QFETCH(QString, text);
        // The Western code page is set for the test's scope, so any fallback to it would garble
        // the non-Latin-1 texts.
        ScopedCodePage cp("windows-1252");
        std::string encoded;
        // WideToCharset fills `encoded` with the text in that charset; a false result fails the
        // row.
        QVERIFY(WideToCharset(text.toStdU16String(), charset.toStdString(), encoded));
        for (const char* type : {"text/plain", "text/html"}) {
            // The charset name is quoted in the header, so a quoted name has to be accepted.
            const std::string m =
                Single(std::string(type) + "; charset=\"" + charset.toStdString() + "\"", encoded);
            const QString pieces = Pieces(m);
            // mid(2) drops the "P:" or "H:" prefix; the text must match for both content types.
            QCOMPARE(pieces.mid(2), text);
        }
    }

    void declaredCharsetOfTheMessageStandsInForThePart() {
        std::string koi8;
        QVERIFY(WideToCharset(Privet.toStdU16String(), "koi8-r", koi8));
        // The third argument, the message's declared charset, is used when the part declares none.
        QCOMPARE(QString::fromStdU16String(DecodeBodyText(koi8, "", "KOI8-R")), Privet);
        // When both are given, the part's own charset wins: the koi8-r bytes decode correctly
        // although the message says utf-8.
        QCOMPARE(QString::fromStdU16String(DecodeBodyText(koi8, "koi8-r", "utf-8")), Privet);
    }

    void undeclaredAndUnknownCharsetsUseTheCodePage() {
        const std::string bytes = "caf\xE9";
        {
            ScopedCodePage cp("windows-1252");
            QCOMPARE(QString::fromStdU16String(DecodeBodyText(bytes, "", "")),
                     QStringLiteral("café"));
            // A charset name that is not known falls back to the code page, just as an empty one
            // does.
            QCOMPARE(QString::fromStdU16String(DecodeBodyText(bytes, "x-no-such-charset", "")),
                     QStringLiteral("café"));
            // A declared US-ASCII does not reject the byte above 0x7F; that byte is decoded by the
            // code page as well.
            QCOMPARE(QString::fromStdU16String(DecodeBodyText(bytes, "US-ASCII", "")),
                     QStringLiteral("café"));
        }
        // The same fallback under windows-1251 turns the undeclared bytes into Cyrillic letters.
        ScopedCodePage cp("windows-1251");
        QCOMPARE(QString::fromStdU16String(DecodeBodyText("\xEF\xF0\xE8", "", "")),
                 QStringLiteral("при"));
    }

    void koi8HtmlFixture() {
        ScopedCodePage cp("windows-1252");
        // Both pieces come out as the Cyrillic text although the code page is windows-1252.
        QCOMPARE(Pieces(Fixture("viewer-koi8r.eml")),
                 "H:<html><body><p>" + Privet + "</p></body></html> | P:" + Privet);
    }

    void attachedPictures() {
        TMimeMessage message;
        message.LoadFromString(Fixture("viewer-html-cid.eml"));
        // AttachedPictureParts returns part indexes; exactly one picture is expected, and it is
        // meadow.png.
        const std::vector<int> pictures = AttachedPictureParts(message);
        QCOMPARE(pictures.size(), std::size_t(1));
        QCOMPARE(message.Part(pictures[0])->FileName, std::u16string(u"meadow.png"));
    }

    // A picture of a related container belongs to the HTML, even when the
    // sender marked it as an attachment.
    void attachedPictureInsideRelatedIsNotShownTwice() {
        const std::string m =
            "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
            "--r\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:p\">\r\n"
            "--r\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=p.png\r\n"
            "Content-ID: <p>\r\n\r\nxx\r\n--r--\r\n";
        TMimeMessage message;
        message.LoadFromString(m);
        QVERIFY(AttachedPictureParts(message).empty());
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application object, which none of these tests
// needs.
QTEST_GUILESS_MAIN(BodyRulesTest)
#include "BodyRulesTest.moc"
