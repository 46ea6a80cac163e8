/*
 * Qt Test suite for TAttachmentPanel: how it lists a stored message's attachments, enables its
 * popup actions, and opens or saves the selected one. TPanelUnderTest swaps the panel's OpenFile
 * and AskSaveFileName hooks for recorders, so opening launches nothing and the save dialog returns
 * a preset path. Messages come from env.StoreMessage and are loaded through TMimeMessage before
 * Fill, and a row must be selected before n0000Click or n0001Click acts on it. init clears the
 * Temp folder under UserDataDir before each test, so TempFolders counts only the folders that test
 * made.
 */
#include "reading/AttachmentPanel.h"
#include "core/TextUtils.h"
#include "message/MimeMessage.h"

#include "AttachmentTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/QtTestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A panel that records what it would open and answers the save dialog.
struct TPanelUnderTest {
    // The panel is a member, so it lives exactly as long as the wrapper whose hooks capture this.
    TAttachmentPanel panel;
    // opened lists each path handed to OpenFile, and asked holds each save request. answer is what
    // the dialog hook returns; left unset, it is an empty QString.
    QStringList opened;
    std::vector<TSaveFileRequest> asked;
    QString answer;

    TPanelUnderTest() {
        panel.OpenFile = [this](const QString& path) { opened << path; };
        panel.AskSaveFileName = [this](QWidget*, const TSaveFileRequest& request) {
            asked.push_back(request);
            return answer;
        };
    }
    // Loads the message from its file and passes the message, number and path to the panel. The
    // result is whatever panel.Fill reports, which is 2 for the two-attachment fixture.
    int Fill(const std::u16string& file, int number = 7) {
        TMimeMessage message;
        message.LoadFromFile(file);
        return panel.Fill(message, number, file);
    }
    // Makes the item both current and selected; popupEnabling shows that a current item that is
    // not selected leaves both actions disabled.
    void Select(int row) {
        QTreeWidgetItem* item = panel.AttachmentList->topLevelItem(row);
        panel.AttachmentList->setCurrentItem(item);
        item->setSelected(true);
    }
};

fs::path TempRoot() {
    return fs::path(WideToUtf8(UserDataDir)) / "Temp";
}

// The error_code overload turns a missing Temp folder into an empty list instead of an exception.
std::vector<fs::path> TempFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TempRoot(), ec))
        folders.push_back(entry.path());
    return folders;
}

} // namespace

class AttachmentPanelTest : public QObject {
    Q_OBJECT
    TReadingTestEnvironment env;

private slots:
    // remove_all with an error_code also tolerates a Temp folder that does not exist yet.
    void init() {
        FailOnUnexpectedWarnings();
        std::error_code ec;
        fs::remove_all(TempRoot(), ec);
    }

    // The two column widths, 140 and 62, add up to the panel's width of 202.
    void layoutAndColumns() {
        TAttachmentPanel panel;
        QCOMPARE(panel.size(), QSize(202, 91));
        QTreeWidget* list = panel.AttachmentList;
        QVERIFY(panel.geometry().contains(list->geometry()));
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Attachment"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Size"));
        QCOMPARE(list->columnWidth(0), 140);
        QCOMPARE(list->columnWidth(1), 62);
        QVERIFY(!list->isSortingEnabled());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::white));
        for (QLabel* decor : {panel.Decor13, panel.Decor14, panel.Decor15, panel.Decor16}) {
            QVERIFY(!decor->pixmap().isNull());
            QVERIFY(!decor->geometry().intersects(list->geometry()));
        }
        QCOMPARE(panel.AttachPopup->defaultAction(), panel.n0000);
        QCOMPARE(panel.n0000->text(), QStringLiteral("Open"));
        QCOMPARE(panel.n0001->text(), QStringLiteral("Save as..."));
    }

    // Column 0 stores the part index under UserRole, and it must name the matching part of the
    // reloaded message. It stores the number passed to Fill under UserRole + 1. The size column
    // shows SizeToText of the part's content length, aligned right.
    void fillListsAttachmentsWithHiddenIndexAndNumber() {
        TPanelUnderTest t;
        const std::u16string file = env.StoreMessage(
            3, ReadFileBytes(SourcePath("tests/fixtures/messages/mime-mixed.eml")));
        QCOMPARE(t.Fill(file, 3), 2);
        QCOMPARE(t.panel.RowCount(), 2);
        TMimeMessage message;
        message.LoadFromFile(file);
        const char* names[] = {"report.pdf", "notes.txt"};
        for (int row = 0; row < 2; ++row) {
            QTreeWidgetItem* item = t.panel.AttachmentList->topLevelItem(row);
            QCOMPARE(item->text(0), QLatin1String(names[row]));
            const int index = item->data(0, Qt::UserRole).toInt();
            QCOMPARE(QString::fromStdU16String(message.Part(index)->FileName),
                     QLatin1String(names[row]));
            QCOMPARE(item->text(1), QString::fromStdU16String(
                                        SizeToText(int32_t(message.Part(index)->Content.size()))));
            QCOMPARE(item->data(0, Qt::UserRole + 1).toInt(), 3);
            QVERIFY(item->textAlignment(1) & Qt::AlignRight);
        }
        t.panel.ClearRows();
        QCOMPARE(t.panel.RowCount(), 0);
    }

    void popupEnabling_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("text file") << "notes.txt" << true << true << true;
        QTest::newRow("JS in capitals") << "run.JS" << true << false << true;
        QTest::newRow("shell script") << "install.sh" << true << false << true;
        QTest::newRow("focused but not selected") << "notes.txt" << false << false << false;
    }
    // AttachPopupPopup is called directly to recompute the actions' state; with nothing selected,
    // both stay off.
    void popupEnabling() {
        QFETCH(QString, name);
        QFETCH(bool, select);
        QFETCH(bool, canOpen);
        QFETCH(bool, canSave);
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment(name.toStdString(), "data")));
        t.panel.AttachPopupPopup();
        QVERIFY(!t.panel.n0000->isEnabled());
        QVERIFY(!t.panel.n0001->isEnabled());
        t.Select(0);
        if (!select)
            t.panel.AttachmentList->topLevelItem(0)->setSelected(false);
        t.panel.AttachPopupPopup();
        QCOMPARE(t.panel.n0000->isEnabled(), canOpen);
        QCOMPARE(t.panel.n0001->isEnabled(), canSave);
    }

    // The folder name is checked only for its length of 30. The file must have mode 0600 with no
    // execute bit even though its content starts like a shell script, and both the folder and the
    // Temp root must be 0700.
    void openWritesOwnerOnlyFileAndOpensIt() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("notes.txt", "#!/bin/sh\necho hi\n")));
        t.Select(0);
        t.panel.n0000Click();
        QCOMPARE(t.opened.size(), 1);
        const fs::path file = t.opened[0].toStdString();
        QCOMPARE(file.filename().string(), std::string("notes.txt"));
        QCOMPARE(file.parent_path().parent_path(), TempRoot());
        QCOMPARE(file.parent_path().filename().string().size(), size_t(30));
        QCOMPARE(ReadFileBytes(file), std::string("#!/bin/sh\necho hi\n"));
        QCOMPARE(ModeOf(file), mode_t(0600));
        QCOMPARE(ModeOf(file.parent_path()), mode_t(0700));
        QCOMPARE(ModeOf(TempRoot()), mode_t(0700));
        QCOMPARE(ModeOf(file) & 0111, mode_t(0));
    }

    // The modes are set, not left to the umask: even with none the file is
    // owner-only and not executable.
    void openedFileOwnerOnlyWhateverTheUmask() {
        // umask(0) is in force only around the open and is restored before any check can end the
        // test early.
        const mode_t old = ::umask(0);
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("notes.txt", "data")));
        t.Select(0);
        t.panel.n0000Click();
        ::umask(old);
        QCOMPARE(t.opened.size(), 1);
        const fs::path file = t.opened[0].toStdString();
        QCOMPARE(ModeOf(file), mode_t(0600));
        QCOMPARE(ModeOf(file.parent_path()), mode_t(0700));
        QCOMPARE(ModeOf(TempRoot()), mode_t(0700));
    }

    // Each open makes a new folder, so two opens give two distinct paths and exactly two folders
    // under Temp.
    void openingTwiceGivesTwoFolders() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("notes.txt", "data")));
        t.Select(0);
        t.panel.n0000Click();
        t.panel.n0000Click();
        QCOMPARE(t.opened.size(), 2);
        QVERIFY(t.opened[0] != t.opened[1]);
        QVERIFY(fs::path(t.opened[0].toStdString()).parent_path() !=
                fs::path(t.opened[1].toStdString()).parent_path());
        QCOMPARE(TempFolders().size(), size_t(2));
    }

    // A name that carries path parts is written under its last component, .. alone becomes __, and
    // an empty name becomes attachment. In the source, the backslash row holds two dots, two
    // backslashes and x.
    void openedFileStaysInItsFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("climbing up") << "../../x"
                                     << "x";
        QTest::newRow("absolute") << "/etc/x"
                                  << "x";
        QTest::newRow("backslashes") << "..\\\\x"
                                     << "x";
        QTest::newRow("dot dot") << ".."
                                 << "__";
        QTest::newRow("no name") << ""
                                 << "attachment";
    }
    void openedFileStaysInItsFolder() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment(name.toStdString(), "data")));
        t.Select(0);
        t.panel.n0000Click();
        QCOMPARE(t.opened.size(), 1);
        const fs::path file = t.opened[0].toStdString();
        QCOMPARE(file.parent_path().parent_path(), TempRoot());
        QCOMPARE(QString::fromStdString(file.filename().string()), written);
        QCOMPARE(ReadFileBytes(file), std::string("data"));
        // Nothing named x may appear in the Temp root or the test folder, which a climbing name
        // would reach.
        QVERIFY(!fs::exists(TempRoot() / "x"));
        QVERIFY(!fs::exists(env.dir.path() / "x"));
    }

    // For a name such as invoice.JS, opening writes nothing and creates no folder, while saving
    // through the dialog still writes the bytes.
    void dangerousFileIsSavedButNeverOpened() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("invoice.JS", "WScript.Echo(1)")));
        t.Select(0);
        t.panel.n0000Click();
        QVERIFY(t.opened.isEmpty());
        QVERIFY(TempFolders().empty());
        t.answer = QString::fromStdString((env.dir.path() / "saved.js").string());
        t.panel.n0001Click();
        QCOMPARE(ReadFileBytes(env.dir.path() / "saved.js"), std::string("WScript.Echo(1)"));
    }

    void missingMessageFileDoesNothing() {
        TPanelUnderTest t;
        const std::u16string file = env.StoreMessage(1, OneAttachment("notes.txt", "data"));
        t.Fill(file);
        t.Select(0);
        // The message file is removed after Fill, so the rows remain but neither action finds the
        // message: nothing is opened, no dialog is asked and no file is written.
        fs::remove(WideToUtf8(file));
        t.answer = QString::fromStdString((env.dir.path() / "never.txt").string());
        t.panel.n0000Click();
        t.panel.n0001Click();
        QVERIFY(t.opened.isEmpty());
        QVERIFY(t.asked.empty());
        QVERIFY(TempFolders().empty());
        QVERIFY(!fs::exists(env.dir.path() / "never.txt"));
    }

    void saveAsksWithTheAttachmentsFilter() {
        TPanelUnderTest t;
        // The length 6 is passed so the NUL byte stays in the content, and the ../ prefix must be
        // gone from the suggested name.
        t.Fill(env.StoreMessage(1, OneAttachment("../report.pdf", std::string("%PDF\0\x01", 6))));
        t.Select(0);
        t.answer = QString::fromStdString((env.dir.path() / "out.pdf").string());
        t.panel.n0001Click();
        QCOMPARE(t.asked.size(), size_t(1));
        QCOMPARE(t.asked[0].Title, QStringLiteral("Save attachment"));
        QCOMPARE(t.asked[0].Filter, QStringLiteral("(*.pdf)"));
        QCOMPARE(t.asked[0].SuggestedName, QStringLiteral("report.pdf"));
        QCOMPARE(t.asked[0].DefaultSuffix, QStringLiteral("pdf"));
        QCOMPARE(ReadFileBytes(env.dir.path() / "out.pdf"), std::string("%PDF\0\x01", 6));
    }

    void saveWithoutExtensionOffersEmptyExtension() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("README", "read me")));
        t.Select(0);
        // answer stays empty here and only the request is checked: with no extension, the filter
        // is (*.) and the suffix is empty.
        t.panel.n0001Click();
        QCOMPARE(t.asked.size(), size_t(1));
        QCOMPARE(t.asked[0].Filter, QStringLiteral("(*.)"));
        QCOMPARE(t.asked[0].DefaultSuffix, QString());
    }

    // Deleting the old file before writing the new one lost both when the
    // write failed.
    void savingOverFileKeepsItWhenWriteFails() {
        TPanelUnderTest t;
        const std::string big(256 * 1024, 'n');
        t.Fill(env.StoreMessage(1, OneAttachment("big.bin.txt", big)));
        t.Select(0);
        const fs::path folder = env.dir.path() / "saved";
        fs::create_directories(folder);
        const fs::path target = folder / "big.txt";
        WriteFileBytes(target, "old contents");
        t.answer = QString::fromStdString(target.string());
        {
            // A 64 KiB file size limit makes the 256 KiB write fail. Afterwards the target must
            // keep its old contents and be the only entry in the folder.
            ScopedFileSizeLimit limit(64 * 1024);
            t.panel.n0001Click();
        }
        QCOMPARE(ReadFileBytes(target), std::string("old contents"));
        QCOMPARE(int(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), 1);

        // With the target now read-only to its owner, a save without the limit must still replace
        // it, leave it owner-writable and add no other entry.
        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
        t.panel.n0001Click();
        QCOMPARE(ReadFileBytes(target), big);
        QVERIFY(ModeOf(target) & S_IWUSR);
        QCOMPARE(int(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), 1);
    }

    void openFindsTheFileAfterPictureStored() {
        TPanelUnderTest t;
        const std::u16string file = env.StoreMessage(
            1, MixedMessage({{"application/pdf", "attachment; filename=\"a.pdf\"", "first"},
                             {"text/plain", "attachment; filename=\"b.txt\"", "second"}}));
        t.Fill(file);
        TMimeMessage message;
        message.LoadFromFile(file);
        // After Fill, the stored file is rewritten with an added related picture part. Opening row
        // 1 must still produce the content of b.txt, second.
        message.AddRelatedFilePart("GIF89a", "pic.gif", "<pic@x>", "image/gif");
        WriteFileBytes(WideToUtf8(file), message.SaveToString());
        t.Select(1);
        t.panel.n0000Click();
        QCOMPARE(t.opened.size(), 1);
        QCOMPARE(ReadFileBytes(t.opened[0].toStdString()), std::string("second"));
    }

    void doubleClickOpens() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("notes.txt", "data")));
        t.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.panel));
        QTreeWidget* list = t.panel.AttachmentList;
        // A single click first, then a double click on the row's centre; together they must open
        // the attachment exactly once.
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(t.opened.size(), 1);
    }

    void escapeAsksToClose() {
        TPanelUnderTest t;
        int closes = 0;
        t.panel.CloseRequested = [&closes]() { ++closes; };
        // Escape is sent to the list rather than the panel, and must reach CloseRequested once.
        QTest::keyClick(t.panel.AttachmentList, Qt::Key_Escape);
        QCOMPARE(closes, 1);
    }

    void popupShowsOnRightClick() {
        TPanelUnderTest t;
        t.Fill(env.StoreMessage(1, OneAttachment("run.JS", "data")));
        t.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.panel));
        t.Select(0);
        QTreeWidget* list = t.panel.AttachmentList;
        // The signal is emitted directly at the row's centre instead of a real right click. The
        // menu then shows with open disabled for run.JS and save enabled.
        emit list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(0)).center());
        QTRY_VERIFY(t.panel.AttachPopup->isVisible());
        QVERIFY(!t.panel.n0000->isEnabled());
        QVERIFY(t.panel.n0001->isEnabled());
        t.panel.AttachPopup->close();
    }

    // The panel with a few rows and its menu, for a look by eye when
    // OSTREL_SHOT_DIR names a folder.
    void picture() {
        QWidget face; // before the panel, which it holds for a while
        TPanelUnderTest t;
        // Three attachments of different sizes give the size column several values to show.
        t.Fill(env.StoreMessage(
            1, MixedMessage({{"application/pdf", "attachment; filename=\"Quarterly report.pdf\"",
                              std::string(1536 * 1024, 'p')},
                             {"text/plain", "attachment; filename=\"notes.txt\"", "n"},
                             {"image/png", "attachment; filename=\"photo.png\"",
                              std::string(48 * 1024, 'i')}})));
        face.setFixedSize(420, 160);
        QPalette pal = face.palette();
        pal.setColor(QPalette::Window, QColor(235, 235, 235));
        face.setPalette(pal);
        face.setAutoFillBackground(true);
        t.panel.setParent(&face);
        t.panel.move(10, 10);
        t.panel.show();
        face.show();
        QVERIFY(QTest::qWaitForWindowExposed(&face));
        t.Select(1);
        t.panel.AttachPopupPopup();
        // The popup is placed at face's point 230,40. Grabbing face does not take in the popup
        // window, so the popup's own grab is painted at the same spot.
        t.panel.AttachPopup->popup(face.mapToGlobal(QPoint(230, 40)));
        QTRY_VERIFY(t.panel.AttachPopup->isVisible());
        QImage shot = face.grab().toImage();
        QVERIFY(!shot.isNull());
        {
            QPainter p(&shot);
            p.drawPixmap(230, 40, t.panel.AttachPopup->grab());
        }
        t.panel.AttachPopup->close();
        const QByteArray dir = qgetenv("OSTREL_SHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(
                shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/attachment-panel.png")));
        // The panel is detached from face before t and face go out of scope, so face never holds a
        // child that belongs to t.
        t.panel.setParent(nullptr);
    }
};

QTEST_MAIN(AttachmentPanelTest)
#include "AttachmentPanelTest.moc"
