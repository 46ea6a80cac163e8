/*
 * Checks the attachment rules one by one: which file names count as runnable, how an attachment
 * name becomes a file name on disk, which filter and default extension the save dialog gets, and
 * how a filter in the language file's form is turned into Qt's form. It also checks which parts of
 * a loaded message are listed as attachments, and how a listed row finds its part again after the
 * message file is rewritten. Each *_data slot fills rows that Qt feeds to the slot of the same
 * name without the suffix. The env member is built with the test object, before any slot runs, so
 * the code page, a user-data folder and the language file are in place for every test.
 */
#include "reading/AttachmentRules.h"
#include "message/MimeMessage.h"
#include "reading/AttachmentParts.h"
#include "reading/SaveFileDialog.h"

#include "AttachmentTestSupport.h"
#include "support/QtTestSupport.h"

#include <QtTest>

class AttachmentRulesTest : public QObject {
    Q_OBJECT
    TReadingTestEnvironment env;

private slots:
    // Qt calls init before each test function, so the warning check covers every test here.
    void init() { FailOnUnexpectedWarnings(); }

    void dangerousNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dangerous");
        // The Windows kinds, in any case.
        QTest::newRow("exe") << "setup.exe" << true;
        QTest::newRow("JS in capitals") << "invoice.JS" << true;
        QTest::newRow("Bat mixed case") << "run.Bat" << true;
        QTest::newRow("com") << "x.com" << true;
        QTest::newRow("cmd") << "x.cmd" << true;
        QTest::newRow("vbs") << "x.vbs" << true;
        QTest::newRow("pif") << "x.pif" << true;
        // This desktop's runnable kinds.
        const char* desktopKinds[] = {"sh",  "bash",    "csh",      "ksh",        "zsh", "run",
                                      "bin", "desktop", "appimage", "flatpakref", "jar", "py",
                                      "pl",  "rb",      "deb",      "rpm",        "msi", "lnk",
                                      "scr", "ps1",     "hta",      "wsf",        "cpl"};
        // Each kind is written in capitals, so every desktop kind is also checked without regard
        // to case: for "sh" the row is named "sh" and the name is "file.SH".
        for (const char* ext : desktopKinds)
            QTest::newRow(ext) << QStringLiteral("file.%1").arg(QString::fromLatin1(ext).toUpper())
                               << true;
        QTest::newRow("txt") << "notes.txt" << false;
        QTest::newRow("pdf") << "report.pdf" << false;
        QTest::newRow("no extension") << "README" << false;
        // Only the last extension counts; here it is "txt", so the "exe" inside the name does not
        // make it runnable.
        QTest::newRow("exe inside the name") << "setup.exe.txt" << false;
        // The name is judged by its last path component, "evil.sh" here, not by the "txt" earlier
        // in the path.
        QTest::newRow("dangerous once reduced") << "a.txt/../evil.sh" << true;
        // A backslash separates components too, which leaves "evil.py".
        QTest::newRow("backslash path") << "dir.txt\\evil.py" << true;
        // Extensions are compared by their exact characters, so a letter that only looks like an
        // "s" gives an extension that matches no kind.
        QTest::newRow("look-alike letters are not folded")
            << QString::fromUtf16(u"x.\u0455h") << false;
    }
    void dangerousNames() {
        QFETCH(QString, name);
        QFETCH(bool, dangerous);
        QCOMPARE(IsDangerousAttachment(name.toStdU16String()), dangerous);
    }

    // The disk name is the last component after "/" or "\". A component made only of dots gets one
    // underscore per dot, and an empty one falls back to "attachment". Each of the characters
    // :?*|"<> and each control character becomes one underscore.
    void diskNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("disk");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("climbing up") << "../../x"
                                     << "x";
        QTest::newRow("absolute") << "/etc/x"
                                  << "x";
        QTest::newRow("backslashes") << "..\\x"
                                     << "x";
        QTest::newRow("mixed separators") << "a/b\\c.txt"
                                          << "c.txt";
        // As a path, ".." would mean the parent folder and "." the folder itself, so each dot is
        // replaced rather than kept.
        QTest::newRow("only dots") << ".."
                                   << "__";
        QTest::newRow("one dot") << "."
                                 << "_";
        QTest::newRow("trailing separator") << "dir/"
                                            << "attachment";
        QTest::newRow("empty") << ""
                               << "attachment";
        QTest::newRow("special characters") << "a:b?c*d|e\"f<g>h.txt"
                                            << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("control characters") << "a\tb\nc.txt"
                                            << "a_b_c.txt";
        QTest::newRow("hidden name stays inside") << ".profile"
                                                  << ".profile";
    }
    void diskNames() {
        QFETCH(QString, name);
        QFETCH(QString, disk);
        QCOMPARE(QString::fromStdU16String(AttachmentDiskName(name.toStdU16String())), disk);
    }

    // The filter is "(*.EXT)|*.EXT", built from the last extension in its own letter case. A name
    // without an extension gives an empty DefaultExt and "(*.)|*.". QtFileFilter then keeps only
    // "(*.pdf)", because that description already holds the pattern in parentheses.
    void saveFilters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("qtFilter");
        QTest::newRow("pdf") << "report.pdf"
                             << "(*.pdf)|*.pdf"
                             << "pdf"
                             << "(*.pdf)";
        QTest::newRow("capitals kept") << "A.DOC"
                                       << "(*.DOC)|*.DOC"
                                       << "DOC"
                                       << "(*.DOC)";
        QTest::newRow("no extension: empty parts") << "README"
                                                   << "(*.)|*."
                                                   << ""
                                                   << "(*.)";
        QTest::newRow("last extension only") << "a.tar.gz"
                                             << "(*.gz)|*.gz"
                                             << "gz"
                                             << "(*.gz)";
    }
    void saveFilters() {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        QFETCH(QString, qtFilter);
        const TAttachmentSaveFilter f = AttachmentSaveFilter(name.toStdU16String());
        QCOMPARE(QString::fromStdU16String(f.Filter), filter);
        QCOMPARE(QString::fromStdU16String(f.DefaultExt), ext);
        // The save filter goes through the same conversion as the language file's filters, so the
        // dialog gets it in Qt's form.
        QCOMPARE(QtFileFilter(QString::fromStdU16String(f.Filter)), qtFilter);
    }

    // Entries come as description|patterns pairs, all joined by "|". A description that already
    // shows its patterns in parentheses is kept as it is. Otherwise the patterns are added in
    // parentheses with ";" turned into a space. Entries are joined by ";;".
    void qtFileFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("language file form kept") << "E-mail messages (*.eml)|*.eml"
                                                 << "E-mail messages (*.eml)";
        QTest::newRow("patterns added") << "E-Mail files|*.eml"
                                        << "E-Mail files (*.eml)";
        QTest::newRow("two entries") << "Texts|*.txt;*.text|All files (*)|*"
                                     << "Texts (*.txt *.text);;All files (*)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void qtFileFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtFileFilter(filter), qt);
    }

    void inlinePartsAreNotListed() {
        TMimeMessage message;
        QVERIFY(message.LoadFromFile(
            Utf8ToWide(SourcePath("tests/fixtures/messages/mime-mixed.eml").string())));
        const std::vector<TAttachmentRow> rows = AttachmentRows(message);
        // size_t(2) matches the type of rows.size(), since QCOMPARE needs the same type on both
        // sides.
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(QString::fromStdU16String(rows[0].FileName), QStringLiteral("report.pdf"));
        QCOMPARE(QString::fromStdU16String(rows[1].FileName), QStringLiteral("notes.txt"));
        // Every listed row points at a part whose disposition is exactly "attachment", so the
        // fixture's inline parts are left out of the list.
        for (const TAttachmentRow& row : rows)
            QCOMPARE(message.Part(row.PartIndex)->DispositionType, std::string("attachment"));
    }

    void namesAsTheReaderGivesThem() {
        TMimeMessage message;
        QVERIFY(message.LoadFromFile(
            Utf8ToWide(SourcePath("tests/fixtures/messages/mime-names.eml").string())));
        const std::vector<TAttachmentRow> rows = AttachmentRows(message);
        // In this fixture every part is listed, and each row carries the part's FileName
        // unchanged: listing does not apply the disk-name rules.
        QCOMPARE(rows.size(), message.Parts().size());
        for (const TAttachmentRow& row : rows)
            QCOMPARE(row.FileName, message.Part(row.PartIndex)->FileName);
    }

    // Storing a downloaded picture wraps the message into multipart/related
    // and moves every part one place on; the row's index then names the part
    // before the listed one.
    void listedPartFoundAfterPictureStored() {
        TMimeMessage before;
        before.LoadFromString(
            MixedMessage({{"application/pdf", "attachment; filename=\"a.pdf\"", "first file"},
                          {"text/plain", "attachment; filename=\"b.txt\"", "second file"}}));
        const std::vector<TAttachmentRow> rows = AttachmentRows(before);
        QCOMPARE(rows.size(), size_t(2));

        TMimeMessage after;
        // The picture is added to `before`, and the result is saved and parsed again, so `after`
        // has the part numbering of a freshly opened message.
        before.AddRelatedFilePart("GIF89a...", "pic.gif", "<pic@x>", "image/gif");
        after.LoadFromString(before.SaveToString());
        // The index taken before the picture was stored no longer leads to the second file's
        // content.
        QVERIFY(after.Part(rows[1].PartIndex)->Content != "second file");

        for (int i = 0; i < 2; ++i) {
            // FindAttachmentPart gets the stale index, the row's place in the list and its file
            // name, and must still return the part holding that content.
            const TMimePart* part =
                FindAttachmentPart(after, rows[size_t(i)].PartIndex, i, rows[size_t(i)].FileName);
            QVERIFY(part);
            QCOMPARE(QString::fromStdString(part->Content),
                     i == 0 ? QStringLiteral("first file") : QStringLiteral("second file"));
        }
        // A file name that differs yields nullptr, so the match rests on the name and not on the
        // index or place alone.
        QCOMPARE(FindAttachmentPart(after, rows[0].PartIndex, 0, u"other.pdf"), nullptr);
    }
};

QTEST_MAIN(AttachmentRulesTest)
#include "AttachmentRulesTest.moc"
