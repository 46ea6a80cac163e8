// Records stored in batches against records stored one key at a time: the
// same files byte for byte, and a failed write that leaves no identifier
// without its record.

#include "online/RecordBatch.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/MemIniFileW.h"
#include "online/IncomingStore.h"
#include "online/UidFile.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TMailMsg Record(int i) {
    TMailMsg m;
    m.From = u"Ann <ann@example.org>";
    m.Subj = u"Message \u00e9 " + Utf8ToWide(std::to_string(i));
    m.Date = u"12/30/99";
    m.Size = u"2 KB";
    m.Attach = i % 3 == 0;
    m.Acnt = 4;
    m.UID = Utf8ToWide(std::to_string(100 + i));
    m.BodyPreview = i % 2 ? u"" : u"preview";
    if (i % 4 == 1)
        m.Mailbox = u"Entw\u00fcrfe";
    return m;
}

// A record's line in the UID file; every fifth has none (an empty POP3 identifier).
std::u16string Line(int i) {
    if (i % 5 == 4)
        return u"";
    return (i % 4 == 1 ? u"Entw&APw-rfe " : u"") + Utf8ToWide(std::to_string(100 + i));
}

// The record as it was always written: one key after another, then "LastID".
void AppendKeyByKey(const std::u16string& data, const TMailMsg& r) {
    TIniFileW ini(HeadersFileName(data));
    const int32_t n = ini.ReadInteger(u"Main", u"LastID", 0) + 1;
    const std::u16string s = Utf8ToWide(std::to_string(n));
    ini.WriteString(s, u"From", r.From);
    ini.WriteString(s, u"Subj", r.Subj);
    ini.WriteString(s, u"Date", r.Date);
    ini.WriteString(s, u"Size", r.Size);
    ini.WriteBool(s, u"Attach", r.Attach);
    ini.WriteInteger(s, u"Acnt", r.Acnt);
    ini.WriteString(s, u"UID", r.UID);
    ini.WriteString(s, u"BodyPreview", r.BodyPreview);
    ini.WriteBool(s, u"isRSS", r.isRSS);
    if (!r.Mailbox.empty())
        ini.WriteString(s, u"Mailbox", r.Mailbox);
    ini.WriteInteger(u"Main", u"LastID", n);
}

std::vector<std::string> Utf8Lines(const std::vector<std::u16string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(U8(l));
    return out;
}

} // namespace

TEST(RecordBatch, BatchesGiveTheFilesOfOneRecordAtATime) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        int before;   // records stored before, one at a time
        int count;    // records of the check
        size_t limit; // records per batch
    } cases[] = {
        {0, 0, 1000}, {0, 1, 1000}, {0, 3, 1000}, {0, 25, 4},
        {3, 1, 1},    {8, 7, 1000}, {8, 12, 5},   {2, 30, 1},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.before) + "+" + std::to_string(c.count) + "/" +
                                 std::to_string(c.limit);
        TempDir dir;
        const std::u16string one = dir.wide() + u"/one";
        const std::u16string batched = dir.wide() + u"/batched";
        const std::u16string single = dir.wide() + u"/single";
        for (const auto& data : {one, batched, single}) {
            ForceIncomingDir(data);
            TUidFile uids(UidFileName(data, 4));
            for (int i = 0; i < c.before; ++i) {
                AppendKeyByKey(data, Record(1000 + i));
                uids.Append(Line(1000 + i));
            }
        }
        {
            TUidFile uids;
            for (int i = 0; i < c.count; ++i) {
                AppendKeyByKey(one, Record(i));
                if (Line(i).empty())
                    continue;
                if (!uids.IsOpen())
                    uids.Open(UidFileName(one, 4));
                uids.Append(Line(i));
            }
        }
        {
            TUidFile uids;
            TRecordBatch batch(batched, UidFileName(batched, 4), uids, c.limit);
            for (int i = 0; i < c.count; ++i)
                batch.Add(Record(i), Line(i));
            EXPECT_LE(batch.Held(), c.limit) << name;
            batch.Flush();
            EXPECT_EQ(batch.Held(), 0u) << name;
        }
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(AppendRecord(single, Record(i)), c.before + i + 1) << name;
        const std::string want =
            ReadFileBytes(std::filesystem::path(WideToUtf8(HeadersFileName(one))));
        EXPECT_EQ(ReadFileBytes(std::filesystem::path(WideToUtf8(HeadersFileName(batched)))), want)
            << name;
        EXPECT_EQ(ReadFileBytes(std::filesystem::path(WideToUtf8(HeadersFileName(single)))), want)
            << name;
        EXPECT_EQ(ReadFileBytes(std::filesystem::path(WideToUtf8(UidFileName(batched, 4)))),
                  ReadFileBytes(std::filesystem::path(WideToUtf8(UidFileName(one, 4)))))
            << name;
    }
}

TEST(RecordBatch, AppendRecordsNumbersFromLastIdOnAndReportsTheFirst) {
    TempDir dir;
    const auto data = dir.wide();
    ForceIncomingDir(data);
    EXPECT_EQ(AppendRecords(data, {}), 0);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(HeadersFileName(data))));
    EXPECT_EQ(AppendRecords(data, {Record(0), Record(1)}), 1);
    EXPECT_EQ(AppendRecords(data, {Record(2), Record(3), Record(4)}), 3);
    TMemIniFileW ini(HeadersFileName(data));
    EXPECT_EQ(ini.ReadInteger(u"Main", u"LastID", 0), 5);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(ini.ReadString(Utf8ToWide(std::to_string(n)), u"UID", u""), Record(n - 1).UID);
}

// Writes beyond the limit fail (EFBIG, as on a full disk) in the middle of a
// check: the store write of the second batch, or the UID-file write after it.
TEST(RecordBatch, AFailedWriteLeavesNoIdentifierWithoutItsRecord) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        bool storeFails; // else the UID file fails after the records are stored
    } cases[] = {{"store", true}, {"uid file", false}};
    for (const auto& c : cases) {
        TempDir dir;
        const auto data = dir.wide();
        const std::u16string uidName = UidFileName(data, 4);
        const std::filesystem::path headers(WideToUtf8(HeadersFileName(data)));
        const std::filesystem::path uidPath(WideToUtf8(uidName));
        TUidFile uids(uidName);
        if (!c.storeFails) {
            // Seen lines from long ago make the UID file the larger one, so
            // the limit stops it and not the store.
            std::vector<std::u16string> old;
            for (int i = 0; i < 3000; ++i)
                old.push_back(u"seen long ago " + Utf8ToWide(std::to_string(i)));
            uids.AppendLines(old);
        }
        TRecordBatch batch(data, uidName, uids, 5);
        for (int i = 0; i < 5; ++i)
            batch.Add(Record(i), Line(i));
        const std::string headersBefore = ReadFileBytes(headers);
        const std::string uidBefore = ReadFileBytes(uidPath);
        for (int i = 5; i < 9; ++i)
            batch.Add(Record(i), Line(i));
        bool threw = false;
        {
            ScopedFileSizeLimit limit(c.storeFails ? headersBefore.size() + 300
                                                   : uidBefore.size() + 9);
            try {
                batch.Add(Record(9), Line(9));
            } catch (const std::exception&) {
                threw = true;
            }
        }
        EXPECT_TRUE(threw) << c.name;
        EXPECT_EQ(batch.Held(), 0u) << c.name;
        TMemIniFileW ini(HeadersFileName(data));
        const int last = ini.ReadInteger(u"Main", u"LastID", 0);
        std::vector<std::u16string> stored;
        for (int n = 1; n <= last; ++n) {
            const std::u16string s = Utf8ToWide(std::to_string(n));
            const std::u16string box = ini.ReadString(s, u"Mailbox", u"");
            stored.push_back((box.empty() ? u"" : u"Entw&APw-rfe ") +
                             ini.ReadString(s, u"UID", u""));
        }
        if (c.storeFails) {
            EXPECT_EQ(ReadFileBytes(headers), headersBefore) << c.name;
            EXPECT_EQ(ReadFileBytes(uidPath), uidBefore) << c.name;
            EXPECT_EQ(last, 5) << c.name;
        } else {
            EXPECT_EQ(last, 10) << c.name;
            EXPECT_NE(ReadFileBytes(uidPath), uidBefore) << c.name << ": a part was written";
        }
        // Every identifier the next check takes as seen has its record.
        std::vector<std::u16string> seen = ReadUidFile(uidName);
        size_t fromBatch = 0;
        for (const auto& line : seen) {
            if (line.rfind(u"seen long ago ", 0) == 0)
                continue;
            ++fromBatch;
            EXPECT_NE(std::find(stored.begin(), stored.end(), line), stored.end())
                << c.name << ": " << U8(line);
        }
        EXPECT_EQ(fromBatch, 4u) << c.name << ": the first batch's lines stay";
        // The next check's UID file starts clean after the cut line.
        uids.Close();
        TUidFile again(uidName);
        again.Append(u"next");
        EXPECT_EQ(Utf8Lines(ReadUidFile(uidName)).back(), "next") << c.name;
    }
}

// Feed items come with their message files: each file lands under its
// record's number, whatever the batch size and the records before, and
// records without one get none.
TEST(RecordBatch, MessageFilesGoUnderTheirRecordsNumbers) {
    struct Case {
        int before;
        int count;
        size_t limit;
    } cases[] = {{0, 1, 1000}, {0, 7, 3}, {4, 5, 1000}, {2, 9, 2}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.before) + "+" + std::to_string(c.count) + "/" +
                                 std::to_string(c.limit);
        TempDir dir;
        const auto data = dir.wide();
        ForceIncomingDir(data);
        for (int i = 0; i < c.before; ++i)
            AppendRecord(data, Record(1000 + i));
        TUidFile uids;
        TRecordBatch batch(data, UidFileName(data, 4), uids, c.limit);
        for (int i = 0; i < c.count; ++i) {
            if (i % 3 == 2)
                batch.Add(Record(i), Line(i));
            else
                batch.Add(Record(i), Line(i), "file of record " + std::to_string(i) + "\r\n");
        }
        batch.Flush();
        EXPECT_EQ(LastRecordNumber(data), c.before + c.count) << name;
        for (int i = 0; i < c.count; ++i) {
            const std::filesystem::path file(WideToUtf8(MessageFileName(data, c.before + 1 + i)));
            if (i % 3 == 2) {
                EXPECT_FALSE(std::filesystem::exists(file)) << name << " " << i;
                continue;
            }
            EXPECT_EQ(ReadFileBytes(file), "file of record " + std::to_string(i) + "\r\n")
                << name << " " << i;
        }
    }
}

// The files are written before the index: a store write that fails leaves
// no record, and the files it left are replaced by the next records' own.
TEST(RecordBatch, AFailedStoreWriteLeavesNoRecordWithoutItsFile) {
    TempDir dir;
    const auto data = dir.wide();
    ForceIncomingDir(data);
    AppendRecord(data, Record(100));
    const std::filesystem::path headers(WideToUtf8(HeadersFileName(data)));
    const std::string headersBefore = ReadFileBytes(headers);
    TUidFile uids;
    TRecordBatch batch(data, UidFileName(data, 4), uids);
    batch.Add(Record(0), Line(0), std::string(100, 'a'));
    batch.Add(Record(1), Line(1), std::string(100, 'b'));
    bool threw = false;
    {
        ScopedFileSizeLimit limit(headersBefore.size() + 300);
        try {
            batch.Flush();
        } catch (const std::exception&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFileBytes(headers), headersBefore);
    EXPECT_EQ(LastRecordNumber(data), 1);
    batch.Add(Record(2), Line(2), "c");
    batch.Flush();
    EXPECT_EQ(LastRecordNumber(data), 2);
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(WideToUtf8(MessageFileName(data, 2)))), "c");
}
