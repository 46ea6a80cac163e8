/*
 * Tests saving a stored message to a file the user picks: the suggested name and dialog texts
 * built from a subject, a byte-for-byte copy, the cases where nothing is written, and what happens
 * to an existing target when a write fails. TAsker stands in for the save dialog, so each test
 * sets its answer before calling SaveMessageAs. The environment's StoreMessage puts a message in
 * the store and gives the path that SaveMessageAs then reads from.
 */
#include "reading/MessageSaving.h"

#include "AttachmentTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/QtTestSupport.h"

#include <QtTest>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Records every request it is shown and returns one fixed answer; an empty answer plays the part
// of a cancelled dialog.
struct TAsker {
    std::vector<TSaveFileRequest> asked;
    QString answer;
    TSaveFileAsker Fn() {
        // The function captures this, so the TAsker must outlive every call of it.
        return [this](QWidget*, const TSaveFileRequest& request) {
            asked.push_back(request);
            return answer;
        };
    }
};

// A stored message as received: CR LF, 8-bit bytes, a NUL.
const char kStoredBytes[] = "Subject: x\r\nFrom: a@b.c\r\n\r\nK\xF6ln\r\n\0tail\r\n";
// Building from a pointer and a length keeps the embedded NUL and the bytes after it; only the
// literal's own terminating NUL is dropped by the minus one.
const std::string kStored(kStoredBytes, sizeof(kStoredBytes) - 1);

} // namespace

class MessageSavingTest : public QObject {
    Q_OBJECT
    TReadingTestEnvironment env;

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void suggestedName_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("colon and question mark") << "Re: Lunch today?"
                                                 << "Re_ Lunch today_";
        QTest::newRow("separators") << "a/b\\c"
                                    << "a_b_c";
        // Each of the eight characters that is a quote, bar, star or angle becomes one underscore,
        // so `"x"|*<y>` turns into `_x____y_`.
        QTest::newRow("quotes, bars, stars, angles") << "\"x\"|*<y>"
                                                     << "_x____y_";
        QTest::newRow("plain") << "Minutes"
                               << "Minutes";
    }
    void suggestedName() {
        QFETCH(QString, subject);
        QFETCH(QString, suggested);
        const TSaveFileRequest request = SaveMessageRequest(subject);
        QCOMPARE(request.SuggestedName, suggested);
        QCOMPARE(request.Title, QStringLiteral("Save message"));
        QCOMPARE(request.Filter, QStringLiteral("E-mail messages (*.eml)"));
        QCOMPARE(request.DefaultSuffix, QStringLiteral("eml"));
    }

    void copiesTheStoredFileUnchanged() {
        const std::u16string file = env.StoreMessage(4, kStored);
        TAsker ask;
        ask.answer = QString::fromStdString((env.dir.path() / "out" / "saved.eml").string());
        SaveMessageAs(nullptr, file, QStringLiteral("Re: x?"), ask.Fn());
        QCOMPARE(ask.asked.size(), size_t(1));
        QCOMPARE(ask.asked[0].SuggestedName, QStringLiteral("Re_ x_"));
        QCOMPARE(ReadFileBytes(env.dir.path() / "out" / "saved.eml"), kStored);
    }

    // The first call names a file the store doesn't have, so no dialog is shown and the answer's
    // path stays absent. The second call asks once, and its empty answer writes nothing.
    void missingFileOrCancelDoesNothing() {
        TAsker ask;
        ask.answer = QString::fromStdString((env.dir.path() / "never.eml").string());
        SaveMessageAs(nullptr, env.dir.wide() + u"/UserData/Incoming/404.msg", QStringLiteral("x"),
                      ask.Fn());
        QVERIFY(ask.asked.empty());
        QVERIFY(!fs::exists(env.dir.path() / "never.eml"));

        ask.answer.clear();
        SaveMessageAs(nullptr, env.StoreMessage(5, kStored), QStringLiteral("x"), ask.Fn());
        QCOMPARE(ask.asked.size(), size_t(1));
    }

    void savingOverFileKeepsItWhenWriteFails() {
        // The 256 KB of padding makes the message larger than the 64 KB limit set below.
        const std::string big = kStored + std::string(256 * 1024, 'b');
        const std::u16string file = env.StoreMessage(6, big);
        const fs::path folder = env.dir.path() / "over";
        fs::create_directories(folder);
        const fs::path target = folder / "old.eml";
        WriteFileBytes(target, "old message");
        TAsker ask;
        ask.answer = QString::fromStdString(target.string());
        {
            // The limit lasts only for this block, so the later save runs without it.
            ScopedFileSizeLimit limit(64 * 1024);
            SaveMessageAs(nullptr, file, QStringLiteral("x"), ask.Fn());
        }
        QCOMPARE(ReadFileBytes(target), std::string("old message"));
        // One entry in the folder means no leftover file lies beside the kept target.
        QCOMPARE(int(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), 1);

        // Even with the target read-only for its owner, a save with no limit replaces the target
        // with the whole message.
        fs::permissions(target, fs::perms::owner_read);
        SaveMessageAs(nullptr, file, QStringLiteral("x"), ask.Fn());
        QCOMPARE(ReadFileBytes(target), big);
    }
};

QTEST_MAIN(MessageSavingTest)
#include "MessageSavingTest.moc"
