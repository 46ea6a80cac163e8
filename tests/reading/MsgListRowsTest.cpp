// The message list without its window: reading the incoming store, the rows
// and their tags, and where a row's texts go.

#include "reading/MsgListRows.h"
#include "MsgListTestSupport.h"
#include "core/IniFileW.h"
#include "reading/MsgListDelegate.h"
#include "reading/MsgListModel.h"

#include "support/QtTestSupport.h"
#include <QFontMetrics>
#include <QtTest>

namespace {

std::vector<int32_t> Numbers(const TMsgListRows& rows) {
    std::vector<int32_t> n;
    for (const TMailMsg& m : rows.Messages())
        n.push_back(m.Number);
    return n;
}

// The shortening as a loop that drops one character at a time.
QString ShortenOneByOne(QString text, int limit, const QFontMetrics& fm) {
    auto exceeds = [&](const QString& s) { return fm.horizontalAdvance(s) + 56 > limit; };
    if (!exceeds(text))
        return text;
    text.chop(1);
    text += QStringLiteral("...");
    while (exceeds(text) && text.size() > 3)
        text.remove(text.size() - 4, 1);
    return text;
}

} // namespace

class MsgListRowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { FailOnUnexpectedWarnings(); }

    // Keys a record lacks read as their defaults; numbers without a section,
    // empty sections, names that are not a number's decimal text and
    // sections past LastID are no records.
    void readStoreDefaultsAndSkips() {
        StoreFolder store;
        std::filesystem::create_directories(store.Incoming());
        WriteFileBytes(store.Headers(), "\xEF\xBB\xBF[Main]\r\nLastID=6\r\n"
                                        "[1]\r\nSubj=only a subject\r\n"
                                        "[2]\r\nFrom=Bea\r\nSubj=Two\r\nDate=14.12.2026\r\n"
                                        "Size=3 KB\r\nAttach=1\r\nAcnt=2\r\nUID=u2\r\n"
                                        "BodyPreview=preview\r\nisRSS=1\r\n"
                                        "Mailbox=Archive/2026\r\n"
                                        "[4]\r\nSubj=four\r\nAcnt=1\r\n"
                                        "[01]\r\nSubj=not record one\r\n"
                                        "[5]\r\n"
                                        "[6]\r\nSubj=six\r\n"
                                        "[7]\r\nSubj=past LastID\r\n");
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 3), 4);
        QCOMPARE(Numbers(rows), (std::vector<int32_t>{1, 2, 4, 6}));

        TMailMsg first;
        first.NotDownloaded = true;
        first.Subj = u"only a subject";
        first.Size = u"0 B";
        first.Number = 1;
        first.Acnt = 3;
        QVERIFY(rows.Messages()[0] == first);

        TMailMsg second;
        second.NotDownloaded = true;
        second.From = u"Bea";
        second.Subj = u"Two";
        second.Date = u"14.12.2026";
        second.Size = u"3 KB";
        second.Attach = true;
        second.Number = 2;
        second.Acnt = 2;
        second.UID = u"u2";
        second.BodyPreview = u"preview";
        second.isRSS = true;
        second.Mailbox = u"Archive/2026";
        QVERIFY(rows.Messages()[1] == second);
        QCOMPARE(rows.Messages()[2].Acnt, 1);
    }

    void missingStoreGivesNothing_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("no LastID") << QByteArray("[1]\r\nSubj=a\r\n");
        QTest::newRow("LastID 0") << QByteArray("[Main]\r\nLastID=0\r\n[1]\r\nSubj=a\r\n");
        QTest::newRow("negative LastID") << QByteArray("[Main]\r\nLastID=-5\r\n[1]\r\nSubj=a\r\n");
    }
    void missingStoreGivesNothing() {
        QFETCH(QByteArray, file);
        StoreFolder store;
        if (!file.isEmpty()) {
            std::filesystem::create_directories(store.Incoming());
            WriteFileBytes(store.Headers(), file.toStdString());
        }
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 0);
        QVERIFY(rows.Messages().empty());
        if (file.isEmpty())
            QVERIFY(!std::filesystem::exists(store.Headers())); // reading creates nothing
    }

    // A damaged LastID near the largest number must not make the list visit
    // two thousand million numbers.
    void hugeLastIdReadsOnlyStoredSections() {
        StoreFolder store;
        for (int i = 0; i < 3; ++i)
            store.Append(MailRecord(1, u"s" + Utf8ToWide(std::to_string(i))));
        TIniFileW(store.HeadersName()).WriteInteger(u"Main", u"LastID", 2147483647);
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 3);
        QCOMPARE(Numbers(rows), (std::vector<int32_t>{1, 2, 3}));
    }

    // Two checks between two openings: the second reading appends only the
    // new numbers, and the older entries keep their fetched state.
    void secondReadAppendsOnlyNewNumbers() {
        StoreFolder store;
        store.Append(MailRecord(1, u"a"));
        store.Append(MailRecord(1, u"b"));
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 2);
        QVERIFY(rows.MarkDownloaded(2));
        QVERIFY(!rows.MarkDownloaded(9));
        for (const char16_t* s : {u"c", u"d", u"e"})
            store.Append(MailRecord(1, s));
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 3);
        QCOMPARE(Numbers(rows), (std::vector<int32_t>{1, 2, 3, 4, 5}));
        std::vector<bool> notDownloaded;
        for (const TMailMsg& m : rows.Messages())
            notDownloaded.push_back(m.NotDownloaded);
        QCOMPARE(notDownloaded, (std::vector<bool>{true, false, true, true, true}));
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 0);
    }

    // Records as the checks write them come back field for field, IMAP
    // mailboxes and subjects with characters that mean something in the
    // file included.
    void recordsComeBackAsWritten_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("mailbox");
        QTest::newRow("plain") << "Quarterly figures"
                               << "";
        QTest::newRow("IMAP mailbox") << "In a folder"
                                      << "INBOX/Lists.Qt &AMQ-";
        QTest::newRow("INI syntax") << "a=b; [7] c ;d"
                                    << "";
        QTest::newRow("section header") << "[Main]"
                                        << "";
        QTest::newRow("comment start") << "; not a comment"
                                       << "";
        QTest::newRow("surrogates and RTL") << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                                 "e \xF0\x9F\x98\x80 "
                                                                 "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")
                                            << "";
        QTest::newRow("tab inside") << "tab\there"
                                    << "";
    }
    void recordsComeBackAsWritten() {
        QFETCH(QString, subject);
        QFETCH(QString, mailbox);
        StoreFolder store;
        TMailMsg record = MailRecord(4, subject.toStdU16String());
        record.Mailbox = mailbox.toStdU16String();
        record.Attach = true;
        store.Append(FeedRecord(4, u"before"));
        const int32_t number = store.Append(record);
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 2);
        TMailMsg expected = record;
        expected.Number = number;
        expected.NotDownloaded = true;
        QCOMPARE(QString::fromStdU16String(rows.Messages()[1].Subj), subject);
        QVERIFY(rows.Messages()[1] == expected);
    }

    // Line breaks in a subject never become lines of the index: the record
    // stays one record and the next one is still found.
    void lineBreaksInSubjectStayInTheirRecord() {
        StoreFolder store;
        store.Append(MailRecord(1, u"first\r\n[2]\r\nSubj=forged\nsecond\u2028third"));
        store.Append(MailRecord(1, u"next"));
        TMsgListRows rows;
        QCOMPARE(rows.ReadStore(store.HeadersName(), 0), 2);
        QCOMPARE(rows.Messages()[0].Subj, std::u16string(u"first  [2]  Subj=forged second third"));
        QCOMPARE(rows.Messages()[0].Acnt, 1);
        QCOMPARE(rows.Messages()[1].Subj, std::u16string(u"next"));
    }

    // For each account number in turn a header row, then that account's
    // entries newest first. Entries of account 0, of negative numbers and of
    // numbers above the highest account get no row; a number without an
    // account (2 here) is grouped under position 0.
    void rowsGroupedByAccountNewestFirst() {
        const TAcnts accounts = {MailAccount(3, u"Work", u"me@work.example"),
                                 MailAccount(1, u"Home", u"me@home.example"),
                                 FeedAccount(5, u"News")};
        TMsgListRows rows;
        StoreFolder store(accounts);
        //                       index: 0  1  2  3  4   5  6  7  8
        for (int32_t acnt : std::vector<int32_t>{1, 3, 1, 0, -1, 7, 2, 3, 5})
            store.Append(MailRecord(acnt, u"s"));
        rows.ReadStore(store.HeadersName(), 0);
        rows.BuildRows(accounts);
        const uint32_t B = AccountRowBase;
        QCOMPARE(rows.Rows(),
                 (std::vector<uint32_t>{B + 1, 2, 0, B + 0, 6, B + 0, 7, 1, B + 2, 8}));

        rows.BuildRows({});
        QVERIFY(rows.Rows().empty());
        rows.Clear();
        QVERIFY(rows.Messages().empty());
        QVERIFY(rows.Rows().empty());
    }

    // Header tags lie above the largest signed 32-bit number: read as signed
    // numbers they would be negative and pass for message rows.
    void headerTagsCompareUnsigned() {
        const TAcnts accounts = {MailAccount(1, u"A", u"a@x.example"),
                                 MailAccount(2, u"B", u"b@x.example")};
        StoreFolder store(accounts);
        store.Append(MailRecord(2, u"s"));
        TMsgListRows rows;
        rows.ReadStore(store.HeadersName(), 0);
        rows.BuildRows(accounts);
        QCOMPARE(rows.Rows().front(), 2147483648u);
        QVERIFY(!IsMessageRow(rows.Rows().front()));
        QVERIFY(rows.EntryOf(rows.Rows().front()) == nullptr);
        QVERIFY(IsMessageRow(AccountRowBase - 1));
        QVERIFY(!IsMessageRow(0xFFFFFFFFu));
        QVERIFY(rows.EntryOf(5) == nullptr); // past the entries

        TMsgListModel model(rows, accounts);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(TMsgListModel::TagRole).toUInt(), 2147483648u);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("B <b@x.example>"));
        QCOMPARE(model.index(1).data(TMsgListModel::TagRole).toUInt(), 0u);
    }

    void accountRowTextAndPictures() {
        QCOMPARE(AccountRowText(MailAccount(1, u"Home", u"me@home.example")),
                 std::u16string(u"Home <me@home.example>"));
        QCOMPARE(AccountRowText(FeedAccount(2, u"News")), std::u16string(u"News"));
        TMailMsg m;
        m.NotDownloaded = true;
        QCOMPARE(MessageImageIndex(m), 0);
        m.NotDownloaded = false;
        QCOMPARE(MessageImageIndex(m), 1);
        m.isRSS = true;
        m.NotDownloaded = true;
        QCOMPARE(MessageImageIndex(m), 2);
    }

    // Position 0 is white, and the colours alternate by position.
    void rowBackgroundsAlternate() {
        QCOMPARE(RowBackground(0), 0xFFFFFFu);
        QCOMPARE(RowBackground(1), 0xE8F0FFu);
        QCOMPARE(RowBackground(2), 0xFFFFFFu);
        QCOMPARE(RowBackground(9), 0xE8F0FFu);
    }

    void shortening_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::newRow("fits") << "Short subject" << 400;
        QTest::newRow("exactly too long") << "A subject that is a bit long" << 150;
        QTest::newRow("long") << QString(300, QLatin1Char('W')) << 400;
        QTest::newRow("mixed widths") << "iiiiiiiiWWWWWWWW.....mmmmmmmm llll" << 180;
        QTest::newRow("nothing fits") << "Subject" << 40;
        QTest::newRow("one character") << "W" << 40;
    }
    // Cut by halving, the result is the one of dropping a character at a time.
    void shortening() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(11);
        f.setBold(true);
        const QFontMetrics fm(f);
        const QString shortened = ShortenedText(text, limit, fm);
        QCOMPARE(shortened, ShortenOneByOne(text, limit, fm));
        if (shortened != text) {
            QVERIFY(shortened.endsWith(QStringLiteral("...")));
            QVERIFY(shortened == QStringLiteral("...") ||
                    fm.horizontalAdvance(shortened) + 56 <= limit);
        }
    }

    // A character outside the basic plane is dropped whole, never half.
    void shorteningKeepsSurrogatePairsWhole() {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(11);
        const QFontMetrics fm(f);
        const QString text = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(200);
        for (int limit : {80, 81, 82, 83, 120, 200, 333}) {
            const QString s = ShortenedText(text, limit, fm);
            QVERIFY(s.endsWith(QStringLiteral("...")));
            const QString kept = s.chopped(3);
            QVERIFY2(kept.size() % 2 == 0 && (kept.isEmpty() || kept.back().isLowSurrogate()),
                     qPrintable(QStringLiteral("limit %1").arg(limit)));
        }
        QCOMPARE(ShortenedText(QString(), 10, fm), QStringLiteral("..."));
        QCOMPARE(ShortenedText(QString(), 100, fm), QString());
    }
};

QTEST_MAIN(MsgListRowsTest)
#include "MsgListRowsTest.moc"
