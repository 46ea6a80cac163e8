/*
 * Tests the incoming store: a Headers.dat INI index and numbered .msg files in an Incoming folder
 * under the user data folder. ForceIncomingDir creates that folder before records or files are
 * written. AppendRecord and AppendRecords number records on from Main/LastID, while the
 * WriteMessageFile functions write the bodies under those numbers. ClearIncoming removes the
 * folder's files, so numbering starts again at 1. A final test covers the date text a record
 * stores.
 */
#include "online/IncomingStore.h"
#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "online/DateText.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// The fields carry a comma in From, non-ASCII letters in Subj, and Attach true against isRSS
// false, so that text encoding and both booleans are checked as stored.
TMailMsg Record(const std::u16string& uid) {
    TMailMsg m;
    m.From = u"Ann, bob@example.org";
    m.Subj = u"Hello \u00e9t\u00e9";
    m.Date = u"12/30/99";
    m.Size = u"2 KB";
    m.Attach = true;
    m.Acnt = 4;
    m.UID = uid;
    m.isRSS = false;
    return m;
}

} // namespace

TEST(IncomingStore, PathsLiveUnderIncoming) {
    EXPECT_EQ(HeadersFileName(u"/d/UserData"), u"/d/UserData/Incoming/Headers.dat");
    EXPECT_EQ(MessageFileName(u"/d/UserData", 12), u"/d/UserData/Incoming/12.msg");
}

TEST(IncomingStore, FirstRecordCreatesTheIndexAsNumberOne) {
    TempDir dir;
    ForceIncomingDir(dir.wide() + u"/UserData");
    // The first record in an empty folder gets number 1, and LastID becomes 1.
    EXPECT_EQ(AppendRecord(dir.wide() + u"/UserData", Record(u"a")), 1);
    TMemIniFileW ini(HeadersFileName(dir.wide() + u"/UserData"));
    EXPECT_EQ(ini.ReadInteger(u"Main", u"LastID", 0), 1);
    EXPECT_EQ(ini.ReadString(u"1", u"From", u""), u"Ann, bob@example.org");
    EXPECT_EQ(ini.ReadString(u"1", u"Subj", u""), u"Hello \u00e9t\u00e9");
    EXPECT_EQ(ini.ReadString(u"1", u"Size", u""), u"2 KB");
    EXPECT_TRUE(ini.ReadBool(u"1", u"Attach", false));
    EXPECT_EQ(ini.ReadInteger(u"1", u"Acnt", 0), 4);
    EXPECT_EQ(ini.ReadString(u"1", u"UID", u""), u"a");
    EXPECT_FALSE(ini.ReadBool(u"1", u"isRSS", true));
    std::vector<std::u16string> keys;
    ini.ReadSection(u"1", keys);
    // The key order is fixed, with BodyPreview written even when empty and no Mailbox key when
    // Mailbox is empty.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"From", u"Subj", u"Date", u"Size", u"Attach",
                                                 u"Acnt", u"UID", u"BodyPreview", u"isRSS"}));
}

TEST(IncomingStore, AnImapRecordNamesItsMailboxAfterTheOtherKeys) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    TMailMsg m = Record(u"17");
    m.Mailbox = u"Entw\u00fcrfe";
    EXPECT_EQ(AppendRecord(dir.wide(), m), 1);
    TMemIniFileW ini(HeadersFileName(dir.wide()));
    std::vector<std::u16string> keys;
    ini.ReadSection(u"1", keys);
    // A non-empty Mailbox adds one key, after all the others.
    EXPECT_EQ(keys,
              (std::vector<std::u16string>{u"From", u"Subj", u"Date", u"Size", u"Attach", u"Acnt",
                                           u"UID", u"BodyPreview", u"isRSS", u"Mailbox"}));
    EXPECT_EQ(ini.ReadString(u"1", u"Mailbox", u""), u"Entw\u00fcrfe");
}

// A subject decoded from "=?utf-8?q?a=0D=0A[2]=0D=0AAcnt=3D9?=" holds line
// breaks; written as they are, they forged a section and keys of their own.
// A batch of records goes through the same guard as single writes.
TEST(IncomingStore, LineBreaksInATextCannotForgeKeysOrRecords) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    // The UID hides a key assignment behind CRLF. It must come back as one value and leave isRSS
    // false.
    TMailMsg m = Record(u"u\r\nisRSS=1");
    m.Subj = u"a\r\n[2]\r\nAcnt=9";
    m.From = u"x\ny\u0085z";
    m.BodyPreview = u"p\u2028q\u2029r";
    // The length 6 keeps the embedded NUL, which a plain literal would end at.
    m.Mailbox = std::u16string(u"in\0box", 6);
    // The return value is the first number of the batch, here 1; the second record gets 2 and
    // LastID ends at 2.
    EXPECT_EQ(AppendRecords(dir.wide(), {m, Record(u"next")}), 1);
    TMemIniFileW ini(HeadersFileName(dir.wide()));
    std::vector<std::u16string> sections;
    ini.ReadSections(sections);
    // Exactly these three sections exist, so the "[2]" inside the subject did not make a section
    // of its own.
    EXPECT_EQ(sections, (std::vector<std::u16string>{u"1", u"Main", u"2"}));
    // CR and LF each become a space, so "a\r\n[2]" turns into "a  [2]" with two spaces. LF, NEL,
    // LS, PS and NUL each become one space, as the lines below show.
    EXPECT_EQ(ini.ReadString(u"1", u"Subj", u""), u"a  [2]  Acnt=9");
    EXPECT_EQ(ini.ReadString(u"1", u"From", u""), u"x y z");
    EXPECT_EQ(ini.ReadString(u"1", u"BodyPreview", u""), u"p q r");
    EXPECT_EQ(ini.ReadString(u"1", u"UID", u""), u"u  isRSS=1");
    EXPECT_EQ(ini.ReadString(u"1", u"Mailbox", u""), u"in box");
    // Acnt keeps its real 4, not the forged 9.
    EXPECT_EQ(ini.ReadInteger(u"1", u"Acnt", 0), 4);
    EXPECT_FALSE(ini.ReadBool(u"1", u"isRSS", true));
    EXPECT_EQ(ini.ReadString(u"2", u"UID", u""), u"next");
    EXPECT_EQ(ini.ReadInteger(u"Main", u"LastID", 0), 2);
}

TEST(IncomingStore, NumbersRunOnAcrossChecksAndRestartAfterClearing) {
    TempDir dir;
    const auto data = dir.wide();
    ForceIncomingDir(data);
    std::vector<int32_t> numbers;
    for (int i = 0; i < 2; ++i)
        numbers.push_back(AppendRecord(data, Record(u"first")));
    for (int i = 0; i < 3; ++i)
        numbers.push_back(AppendRecord(data, Record(u"second")));
    // Two earlier and three later appends continue one sequence from 1 to 5.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    WriteMessageFile(data, 3, "Subject: x\r\n\r\nbody\r\n.\r\n\r\n");
    ClearIncoming(data);
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "Headers.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "3.msg"));
    // After ClearIncoming, Headers.dat is gone, so LastID reads as absent and numbering starts
    // again at 1.
    EXPECT_EQ(AppendRecord(data, Record(u"after")), 1);
}

TEST(IncomingStore, MessageFileIsReplacedWholeThroughATemporaryFile) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    WriteMessageFile(dir.wide(), 7, "old text\r\n");
    // The second text is shorter than the first, so an exact read shows no tail of the old content
    // remains. The absent .tmp shows the temporary file was renamed into place.
    WriteMessageFile(dir.wide(), 7, "new\r\n.\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "Incoming" / "7.msg"), "new\r\n.\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "7.msg.tmp"));
}

// A file of a record not stored yet is written in place; what stands in its
// way is replaced when it is a file an interrupted check left, and refused
// (without waiting, without following) when it is no regular file.
TEST(IncomingStore, NewMessageFileIsWrittenOnlyAsARegularFile) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    const std::filesystem::path in = dir / "Incoming";
    // The leftover is longer than the new text, so an exact match afterwards shows it was
    // truncated, not overwritten in part.
    WriteFileBytes(in / "1.msg", "left by a check that was cut off, and longer");
    WriteNewMessageFile(dir.wide(), 1, "new\r\n");
    EXPECT_EQ(ReadFileBytes(in / "1.msg"), "new\r\n");
    // The replaced file ends up readable and writable by its owner only.
    EXPECT_EQ((std::filesystem::status(in / "1.msg").permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    WriteFileBytes(dir / "elsewhere", "keep");
    // A symlink, a FIFO and a directory each occupy a number, and writing to any of them must
    // throw.
    std::filesystem::create_symlink(dir / "elsewhere", in / "2.msg");
    ASSERT_EQ(::mkfifo((in / "3.msg").c_str(), 0600), 0);
    std::filesystem::create_directory(in / "4.msg");
    for (int n : {2, 3, 4})
        EXPECT_THROW(WriteNewMessageFile(dir.wide(), n, "x"), std::runtime_error) << n;
    // The symlink's target is unchanged, so the link was not followed. The FIFO is still a FIFO,
    // and the test did not hang on opening it.
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "keep");
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(in / "3.msg")));
}

// The files of a batch, written through one opening of the folder: each
// under its own number (a record without a file keeps its number free), a
// fresh one owner-only, one left in the way replaced and closed to others.
TEST(IncomingStore, NewMessageFilesOfABatchTakeTheirNumbersInOrder) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    const std::filesystem::path in = dir / "Incoming";
    WriteFileBytes(in / "12.msg", "left by a check that was cut off, and longer");
    std::filesystem::permissions(
        in / "12.msg", std::filesystem::perms::group_read | std::filesystem::perms::others_read,
        std::filesystem::perm_options::add);
    // Numbers start at 10. nullopt leaves 11 unwritten, 12 replaces a leftover file that others
    // could read, and an empty string still creates 13 as an empty file.
    const std::vector<std::optional<std::string>> files = {"ten\r\n", std::nullopt, "twelve\r\n",
                                                           std::string()};
    WriteNewMessageFiles(dir.wide(), 10, files);
    EXPECT_EQ(ReadFileBytes(in / "10.msg"), "ten\r\n");
    EXPECT_FALSE(std::filesystem::exists(in / "11.msg"));
    EXPECT_EQ(ReadFileBytes(in / "12.msg"), "twelve\r\n");
    EXPECT_EQ(ReadFileBytes(in / "13.msg"), "");
    // Every file written, the replaced 12 included, ends up with owner read and write only.
    for (const char* name : {"10.msg", "12.msg", "13.msg"})
        EXPECT_EQ((std::filesystem::status(in / name).permissions() & std::filesystem::perms::all),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;

    // A name taken by what is no regular file stops the batch there.
    std::filesystem::create_directory(in / "21.msg");
    // Number 21 is a directory. 20 is written before the throw and 22 never is, so the batch stops
    // at the first refused name.
    EXPECT_THROW(WriteNewMessageFiles(dir.wide(), 20, {"a", "b", "c"}), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(in / "20.msg"), "a");
    EXPECT_FALSE(std::filesystem::exists(in / "22.msg"));
}

TEST(IncomingStore, ClearingRemovesFilesOnlyAndToleratesAMissingFolder) {
    TempDir dir;
    // Must not throw when the Incoming folder does not exist yet.
    ClearIncoming(dir.wide()); // no folder yet
    ForceIncomingDir(dir.wide());
    WriteFileBytes(dir / "Incoming" / "Headers.dat", "x");
    WriteFileBytes(dir / "Incoming" / "ro.msg", "y");
    std::filesystem::permissions(dir / "Incoming" / "ro.msg", std::filesystem::perms::owner_read);
    std::filesystem::create_directory(dir / "Incoming" / "sub");
    WriteFileBytes(dir / "Incoming" / "sub" / "keep.txt", "z");
    // Removes files even when read-only for their owner, but leaves the subfolder and its
    // contents.
    ClearIncoming(dir.wide());
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "Headers.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Incoming" / "ro.msg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Incoming" / "sub" / "keep.txt"));
}

TEST(IncomingStore, FolderIsCreatedWithItsParentsForTheOwnerOnly) {
    TempDir dir;
    // Creates the missing parents a and b as well. The Incoming folder itself gets mode 0700.
    ForceIncomingDir(dir.wide() + u"/a/b");
    const auto perms = std::filesystem::status(dir / "a" / "b" / "Incoming").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(DateText, ShortDateAndLongTimeOrTheDateAloneAtMidnight) {
    // The C locale fixes the short date as MM/DD/YY.
    ScopedEnv all("LC_ALL", "C");
    struct Case {
        int y, mo, d, h, mi, s;
        const char* text;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, "12/30/99"},
        {2024, 3, 5, 0, 0, 0, "03/05/24"},
        {2024, 3, 5, 14, 7, 9, "03/05/24 14:07:09"},
        {2024, 3, 5, 0, 0, 1, "03/05/24 00:00:01"},
    };
    for (const auto& c : cases) {
        TDateTime value = 0;
        // ASSERT stops the test if a case cannot be encoded, instead of comparing an unset value.
        ASSERT_TRUE(TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, 0, value));
        EXPECT_EQ(U8(DateTimeToText(value)), c.text);
    }
    // The raw value 0 is that zero date, and it gives the same text as the first case.
    EXPECT_EQ(U8(DateTimeToText(0)), "12/30/99");
}
