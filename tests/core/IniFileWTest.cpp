/*
 * Tests TIniFileW, which reads and writes INI files as UTF-16LE and keeps one parsed picture per
 * file in the shared IniImageCache, updating that picture along with each write. Most tests drive
 * a TIniFileW over a file in a fresh TempDir, compare the exact bytes on disk with Le() text (the
 * FF FE mark plus UTF-16LE), and then parse the same file with TMemIniFileW as an independent
 * reference for what reads should return. Other tests use the cache's Loads counter, Forget and
 * ReleaseUnheld to check when a file is parsed again. Inode numbers tell an in-place write from a
 * replaced file, and ScopedFileSizeLimit forces writes to fail.
 */
#include "core/IniFileW.h"
#include "core/CodePage.h"
#include "core/IniImageCache.h"
#include "core/MemIniFileW.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Gives 0 when stat fails, for example when the file is absent. A different inode after a change
// shows the file was replaced by a new one rather than written where it lay.
ino_t InodeOf(const std::filesystem::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Moves the file's times a minute into the past, so that the cache trusts
// what it reads at once.
void MakeOld(const std::filesystem::path& p) {
    struct stat st;
    // An ASSERT in a void helper leaves only the helper; the calling test carries on after a
    // failure.
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // utimensat takes the access time first and the modification time second. Both go back 60
    // seconds and keep their nanoseconds.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[0].tv_sec -= 60;
    times[1].tv_sec -= 60;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

} // namespace

// Reading never creates the file; the first write does. EnsureUnicodeFile is checked here too.
TEST(IniFileW, FirstWriteCreatesUtf16LeFile) {
    TempDir dir;
    auto path = dir / "Headers.dat";
    TIniFileW ini(Utf8ToWide(path.string()));
    EXPECT_EQ(ini.ReadInteger(u"Main", u"LastID", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.WriteString(u"1", u"From", u"Ann \u00e4");
    ini.WriteInteger(u"Main", u"LastID", 1);
    // Sections appear in the order they were first written, with one empty line between them and
    // CRLF line ends. The ä is stored as a single UTF-16 unit after the mark.
    EXPECT_EQ(ReadFileBytes(path), Le(u"[1]\r\nFrom=Ann \u00e4\r\n\r\n[Main]\r\nLastID=1\r\n"));
    // Section and key names are matched without regard to ASCII case.
    EXPECT_EQ(ini.ReadInteger(u"main", u"lastid", 0), 1);

    auto created = dir / "created.ini";
    EnsureUnicodeFile(Utf8ToWide(created.string()));
    EXPECT_EQ(ReadFileBytes(created), "\xFF\xFE");
    WriteFileBytes(created, "keep");
    EnsureUnicodeFile(Utf8ToWide(created.string()));
    EXPECT_EQ(ReadFileBytes(created), "keep");
}

// The steps run in order against one object and one file, so each expected text builds on the one
// before it. The same-length step writes the key as the caller spells it ("A=9" replaces "a=1"),
// and the later longer value brings back "a".
TEST(IniFileW, ChangesReachTheFileByAppendOverwriteOrRewrite) {
    TempDir dir;
    auto path = dir / "f.ini";
    WriteFileBytes(path, Le(u"; note\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n"));
    TIniFileW ini(Utf8ToWide(path.string()));
    // InPlace means the inode must stay the same after the step (an append or an equal-length
    // overwrite). Rewrite means a new file must have replaced the old one.
    enum Path { InPlace, Rewrite };
    struct Step {
        const char* name;
        std::function<void()> change;
        std::u16string after;
        Path how;
    } steps[] = {
        {"new key of last section appends", [&] { ini.WriteString(u"b", u"c", u"2"); },
         u"; note\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\nc=2\r\n", InPlace},
        {"same length overwrites in place", [&] { ini.WriteString(u"A", u"A", u"9"); },
         u"; note\r\n[A]\r\nA=9\r\n\r\n[B]\r\nb=1\r\nc=2\r\n", InPlace},
        {"new section appends after one empty line", [&] { ini.WriteString(u"C", u"x", u"1"); },
         u"; note\r\n[A]\r\nA=9\r\n\r\n[B]\r\nb=1\r\nc=2\r\n\r\n[C]\r\nx=1\r\n", InPlace},
        {"longer value rewrites", [&] { ini.WriteString(u"A", u"a", u"10"); },
         u"; note\r\n[A]\r\na=10\r\n\r\n[B]\r\nb=1\r\nc=2\r\n\r\n[C]\r\nx=1\r\n", Rewrite},
        {"new key of an inner section rewrites", [&] { ini.WriteString(u"A", u"n", u"new"); },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n[B]\r\nb=1\r\nc=2\r\n\r\n[C]\r\nx=1\r\n", Rewrite},
        {"delete key", [&] { ini.DeleteKey(u"B", u"B"); },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n[B]\r\nc=2\r\n\r\n[C]\r\nx=1\r\n", Rewrite},
        {"erase inner section", [&] { ini.EraseSection(u"b"); },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n[C]\r\nx=1\r\n", Rewrite},
        {"erase last section", [&] { ini.EraseSection(u"C"); },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n", Rewrite},
        {"missing key and section change nothing",
         [&] {
             // A missing key in an existing section, a key in a missing section and a missing
             // section each leave the file and its inode untouched.
             ini.DeleteKey(u"A", u"zz");
             ini.DeleteKey(u"Q", u"a");
             ini.EraseSection(u"Q");
         },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n", InPlace},
        {"same value again writes nothing", [&] { ini.WriteString(u"A", u"n", u"new"); },
         u"; note\r\n[A]\r\na=10\r\nn=new\r\n\r\n", InPlace},
    };
    // After every step, the bytes, the inode and a fresh parse are all checked, so the cached
    // picture cannot drift from the file unnoticed.
    for (auto& s : steps) {
        // The file exists from the start, so this is never the 0 that InodeOf returns on failure.
        ino_t before = InodeOf(path);
        s.change();
        EXPECT_EQ(ReadFileBytes(path), Le(s.after)) << s.name;
        if (s.how == InPlace)
            EXPECT_EQ(InodeOf(path), before) << s.name;
        else
            EXPECT_NE(InodeOf(path), before) << s.name;
        // A fresh parse of the file agrees with the cached picture.
        TMemIniFileW check(Utf8ToWide(path.string()));
        // The section list and each section's name=value lines must match, in order, between the
        // cache and the fresh parse.
        std::vector<std::u16string> sections, cached;
        check.ReadSections(sections);
        ini.ReadSections(cached);
        EXPECT_EQ(cached, sections) << s.name;
        for (const auto& sec : sections) {
            std::vector<std::u16string> a, b;
            check.ReadSectionValues(sec, a);
            ini.ReadSectionValues(sec, b);
            EXPECT_EQ(a, b) << s.name;
        }
    }
}

// The file is built to catch reading rules: spaces around names, '=' inside a value, an empty key,
// a header with no ']', keys that differ only in case, a section repeated in another case, an
// empty section and an unnamed one.
TEST(IniFileW, ReadsByTheSameRulesAsMemIniFileW) {
    TempDir dir;
    auto path = dir / "f.ini";
    WriteFileBytes(path, Le(u"[ Main ]\r\nKey = a=b\r\n =value\r\n[Main\r\nk=1\r\nK=2\r\n"
                            u"[Dup]\r\nx=1\r\n[dup]\r\ny=2\r\n[Empty]\r\n[]\r\ne=3\r\n"));
    // "[ Main ]" is trimmed to Main. The "[Main" line opens no section and becomes no key, so k
    // and K both land in Main and the later K=2 answers a read of k.
    TIniFileW ini(Utf8ToWide(path.string()));
    struct Read {
        std::u16string section, key, expected;
    } reads[] = {
        {u"MAIN", u"KEY", u"a=b"},   {u"main", u"", u"value"}, {u"Main", u"k", u"2"},
        {u"Main", u"[Main", u"def"}, {u"Dup", u"y", u"2"},     {u"Dup", u"x", u"def"},
        {u"", u"e", u"3"},           {u"Empty", u"", u"def"},
    };
    // The expected values show that lookups of the repeated Dup/dup section use the later one: y
    // is found, but x in the earlier copy reads as the default.
    for (const auto& r : reads)
        EXPECT_EQ(ini.ReadString(r.section, r.key, u"def"), r.expected)
            << U8(r.section) << "/" << U8(r.key);
    std::vector<std::u16string> list;
    ini.ReadSections(list);
    // ReadSections still lists both spellings of the repeated section, in file order, and the
    // unnamed section from "[]" comes last.
    EXPECT_EQ(list, (std::vector<std::u16string>{u"Main", u"Dup", u"dup", u"Empty", u""}));
    ini.ReadSection(u"main", list);
    // k and K are listed as two keys even though a read of either one returns the later value.
    EXPECT_EQ(list, (std::vector<std::u16string>{u"Key", u"", u"k", u"K"}));
    ini.ReadSectionValues(u"dup", list);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"y=2"}));
    // A section with no keys is listed by ReadSections, yet SectionExists reports it as absent.
    EXPECT_FALSE(ini.SectionExists(u"Empty"));
    EXPECT_TRUE(ini.SectionExists(u"DUP"));
    // The write lands in the later dup section, the one that reads use.
    ini.WriteString(u"DUP", u"Y", u"3");
    EXPECT_EQ(ini.ReadString(u"Dup", u"y", u""), u"3");
    // The first two bytes of Le's output, the mark, are dropped, so this searches for x=1 in the
    // earlier section as UTF-16LE bytes; that section stays in the file.
    EXPECT_EQ(ReadFileBytes(path).find(std::string(Le(u"x=1")).substr(2)) != std::string::npos,
              true);
}

TEST(IniFileW, LongValueIsCutTo2047Characters) {
    TempDir dir;
    auto path = dir / "f.ini";
    TIniFileW ini(Utf8ToWide(path.string()));
    // 3000 units with an 'x' at index 2046, the last kept position, so a result of exactly 2047
    // units proves where the cut falls.
    std::u16string value(3000, u'v');
    value[2046] = u'x';
    ini.WriteString(u"S", u"k", value);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), value.substr(0, 2047));
    // The default passed to ReadString is cut in the same way.
    EXPECT_EQ(ini.ReadString(u"S", u"missing", value), value.substr(0, 2047));
    TMemIniFileW mem(Utf8ToWide(path.string()));
    // TMemIniFileW reads all 3000 units, so the file holds the whole value and only TIniFileW
    // reads cut it.
    EXPECT_EQ(mem.ReadString(u"S", u"k", u""), value);
}

TEST(IniFileW, FirstWriteConvertsOtherEncodingsToUtf16Le) {
    // windows-1252 is the code page for the 8-bit case, and it stays in force for the whole loop.
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    using namespace std::string_literals;
    // The UTF-16BE bytes use the s suffix, so their embedded NUL bytes stay in the std::string
    // instead of ending it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF[S]\nk=\xC3\xA4\n"},
        {"UTF-16BE", "\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE4"s},
        {"8-bit", "[S]\r\nk=\xE4"},
        {"UTF-16LE with odd byte", Le(u"[S]\r\nk=\u00e4\r\n") + "z"},
    };
    // Each case starts from a mark-free or differently marked file. The read must already give ä,
    // and the first write must leave a file that starts with FF FE and still holds k next to the
    // new j.
    for (const auto& c : cases) {
        // The same path is reused, and WriteFileBytes replaces its content before a new object
        // reads it.
        auto path = dir / "f.ini";
        WriteFileBytes(path, c.bytes);
        TIniFileW ini(Utf8ToWide(path.string()));
        EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"\u00e4") << c.name;
        ini.WriteString(u"S", u"j", u"1");
        std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << c.name;
        TMemIniFileW check(Utf8ToWide(path.string()));
        EXPECT_EQ(check.ReadString(u"S", u"k", u""), u"\u00e4") << c.name;
        EXPECT_EQ(check.ReadString(u"S", u"j", u""), u"1") << c.name;
    }
}

// Two objects over one path share a picture, so each one sees the other's writes without reopening
// the file.
TEST(IniFileW, ObjectsOverOneFileSeeEachOthersWrites) {
    TempDir dir;
    auto path = dir / "settings.ini";
    std::u16string name = Utf8ToWide(path.string());
    TIniFileW a(name);
    TIniFileW b(name);
    a.WriteString(u"Main", u"CheckTime", u"10");
    EXPECT_EQ(b.ReadInteger(u"Main", u"CheckTime", 0), 10);
    b.WriteString(u"Main", u"CheckTime", u"25");
    EXPECT_EQ(a.ReadInteger(u"Main", u"CheckTime", 0), 25);
    // Another spelling of the same path shares the picture as well.
    TIniFileW c(dir.wide() + u"/./settings.ini");
    EXPECT_EQ(c.ReadInteger(u"Main", u"CheckTime", 0), 25);
    // A full rewrite by TMemIniFileW is seen at once.
    TMemIniFileW mem(name);
    // UpdateFile writes the whole file anew, and the next read through a picks up the value 30.
    mem.WriteString(u"Main", u"CheckTime", u"30");
    mem.UpdateFile();
    EXPECT_EQ(a.ReadInteger(u"Main", u"CheckTime", 0), 30);
}

TEST(IniFileW, FileChangedBehindTheCacheIsReadAgain) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    WriteFileBytes(path, Le(u"[S]\r\nk=1\r\n"));
    // The file is aged so that the first read is cached as trusted. The later changes must then be
    // caught by comparing file metadata.
    MakeOld(path);
    TIniFileW ini(name);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"1");
    // st holds the baseline size, inode and times for the changes below.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);

    // Same size, same inode, new modification time.
    WriteFileBytes(path, Le(u"[S]\r\nk=2\r\n"));
    timespec times[2] = {st.st_atim, st.st_mtim};
    // Only the modification time moves, 5 seconds past the old one. Size and inode stay the same,
    // since the new text has the same length.
    times[1].tv_sec += 5;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Confirms the content was rewritten into the same inode, so the inode cannot be what reveals
    // the change.
    ASSERT_EQ(InodeOf(path), st.st_ino);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"2");

    // Same size and the old modification time put back: the change time still tells.
    WriteFileBytes(path, Le(u"[S]\r\nk=3\r\n"));
    times[1] = st.st_mtim;
    // Setting the times back changes the status-change time, and so does the write. That time is
    // the only remaining sign that k is now 3.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"3");

    // Removed behind our back: defaults, and the next write starts afresh.
    std::filesystem::remove(path);
    // After removal, reads give the default instead of the stale picture.
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"gone"), u"gone");
    ini.WriteString(u"S", u"k", u"4");
    // The new file holds only the new key; nothing of the old picture comes back.
    EXPECT_EQ(ReadFileBytes(path), Le(u"[S]\r\nk=4\r\n"));
}

TEST(IniFileW, FreshObjectOverUnchangedFileDoesNotParseAgain) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    WriteFileBytes(path, Le(u"[S]\r\nk=1\r\n"));
    MakeOld(path);
    {
        TIniFileW first(name);
        EXPECT_EQ(first.ReadString(u"S", u"k", u""), u"1");
    }
    // Loads counts how many times the cache has parsed a file. After the first object has read the
    // file, nothing below may raise it.
    uint64_t loads = IniImageCache::Instance().Loads();
    for (int i = 0; i < 5; ++i) {
        TIniFileW again(name);
        EXPECT_EQ(again.ReadString(u"S", u"k", u""), u"1");
        again.WriteString(u"S", u"k", u"2");
        again.WriteString(u"S", u"k", u"1");
        // The section names T0 to T4 are new in each round, so appends of whole sections are also
        // kept in the picture without a reload.
        again.WriteString(u"T" + std::u16string(1, char16_t(u'0' + i)), u"k", u"1");
    }
    EXPECT_EQ(IniImageCache::Instance().Loads(), loads);
}

// A program that runs all day must not keep the picture of a big file after
// the work that needed it; a picture still held by a reader or writer stays.
TEST(IniFileW, ReleasedPicturesAreReadAgainAndHeldOnesStay) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    WriteFileBytes(path, Le(u"[S]\r\nk=1\r\n"));
    MakeOld(path);
    // The temporary object is gone at the end of this statement, so nothing holds the picture any
    // more.
    EXPECT_EQ(TIniFileW(name).ReadString(u"S", u"k", u""), u"1");
    uint64_t loads = IniImageCache::Instance().Loads();
    // ReleaseUnheld drops pictures that no object holds, and the next read has to parse again,
    // which is the loads + 1.
    IniImageCache::Instance().ReleaseUnheld();
    EXPECT_EQ(TIniFileW(name).ReadString(u"S", u"k", u""), u"1");
    EXPECT_EQ(IniImageCache::Instance().Loads(), loads + 1);
    {
        auto held = IniImageCache::Instance().Acquire(path.string());
        IniImageCache::Instance().ReleaseUnheld();
    }
    EXPECT_EQ(TIniFileW(name).ReadString(u"S", u"k", u""), u"1");
    EXPECT_EQ(IniImageCache::Instance().Loads(), loads + 1);
}

// The store's index keeps its counter at the top: when the counter gains a
// digit the file is written anew and the picture shifted, not parsed again.
// Every later read and in-place write must land where a fresh parse would.
TEST(IniFileW, AValueOfAnotherLengthLeavesTheRestOfThePictureRight) {
    // LastID starts at 9, so writing 10, 1000 and 12345 lengthens the top line, and writing 7
    // shortens it.
    std::u16string text = u"[Main]\r\nLastID=9\r\nUpTo=3\r\n\r\n";
    for (int n = 1; n <= 3; ++n) {
        const std::u16string s = Utf8ToWide(std::to_string(n));
        // The Subj lines carry spaces around the name and value, so their offsets cannot be
        // guessed from the trimmed text.
        text += u"[" + s + u"]\r\nFrom=a" + s + u"\r\n  Subj = b" + s + u" \r\n\r\n";
    }
    text += u"[Long]\r\n"; // enough keys for the section's name index
    for (int k = 0; k < 30; ++k)
        text += u"k" + Utf8ToWide(std::to_string(k)) + u"=v\r\n";
    struct Write {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } writes[] = {
        {u"Main", u"LastID", u"10"}, {u"5", u"From", u"new"},        {u"Main", u"UpTo", u"4"},
        {u"2", u"Subj", u"c2"},      {u"Main", u"LastID", u"1000"},  {u"Long", u"k29", u"w"},
        {u"3", u"From", u"longer"},  {u"Main", u"LastID", u"7"},     {u"Long", u"k7", u"wider v"},
        {u"1", u"New", u"key"},      {u"Main", u"LastID", u"12345"}, {u"6", u"From", u"new"}};
    // Runs the same writes twice on identical files. With reparseEachTime, the cache forgets the
    // path before every operation, so each one works from a fresh parse. The shifted-picture run
    // must end with the same bytes and the same sequence of reads.
    auto run = [&](bool reparseEachTime) {
        TempDir dir;
        auto path = dir / "Headers.dat";
        std::u16string name = Utf8ToWide(path.string());
        WriteFileBytes(path, EncodeIniUtf16Le(text));
        MakeOld(path);
        std::vector<std::u16string> reads;
        auto read = [&](const std::u16string& section, const std::u16string& key) {
            // Forget drops the cached picture of this path, so the next object parses the file
            // again.
            if (reparseEachTime)
                IniImageCache::Instance().Forget(path.string());
            // A key not yet written, such as 5/From before its write, reads as "-". Those reads
            // are compared too.
            reads.push_back(TIniFileW(name).ReadString(section, key, u"-"));
        };
        for (const Write& w : writes) {
            if (reparseEachTime)
                IniImageCache::Instance().Forget(path.string());
            // The writes mix growing and shrinking values, new sections (5, 6), a new key in inner
            // section 1 and a wider value in Long, which has enough keys for its name index.
            TIniFileW(name).WriteString(w.section, w.key, w.value);
            // After each write, every key in the list and all 30 Long keys are read. A misplaced
            // offset anywhere shows up as a different read.
            for (const Write& r : writes)
                read(r.section, r.key);
            for (int k = 0; k < 30; ++k)
                read(u"Long", u"k" + Utf8ToWide(std::to_string(k)));
        }
        return std::make_pair(ReadFileBytes(path), reads);
    };
    const auto shifted = run(false);
    const auto parsed = run(true);
    EXPECT_EQ(shifted.first, parsed.first);
    EXPECT_EQ(shifted.second, parsed.second);
}

TEST(IniFileW, FailedWritesRaiseAndLeaveTheFileAsItWas) {
    TempDir dir;
    auto path = dir / "Headers.dat";
    std::u16string name = Utf8ToWide(path.string());
    // A 500-character value needs 1000 bytes in UTF-16, far more than the 100 bytes of room the
    // limit below allows the first three cases.
    const std::string before = Le(u"[A]\r\na=1\r\n\r\n[Main]\r\nLastID=1\r\n");
    struct Case {
        const char* name;
        std::function<void(TIniFileW&)> change;
    } cases[] = {
        {"append of a key",
         [](TIniFileW& i) { i.WriteString(u"Main", u"Big", std::u16string(500, u'x')); }},
        {"append of a section",
         [](TIniFileW& i) { i.WriteString(u"New", u"Big", std::u16string(500, u'x')); }},
        {"rewrite", [](TIniFileW& i) { i.WriteString(u"A", u"a", std::u16string(500, u'x')); }},
        {"erase", [](TIniFileW& i) { i.EraseSection(u"A"); }},
        {"delete", [](TIniFileW& i) { i.DeleteKey(u"A", u"a"); }},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path, before);
        TIniFileW ini(name);
        // The read loads the picture before the limit applies, so only the write can fail.
        EXPECT_EQ(ini.ReadString(u"A", u"a", u""), u"1");
        {
            // Erase and delete make the file smaller: only a limit below its
            // new size stops the temporary file.
            ScopedFileSizeLimit limit(c.name == std::string("erase") ||
                                              c.name == std::string("delete")
                                          ? 10
                                          : before.size() + 100);
            // ADD_FAILURE is reached only when the change returns without throwing.
            try {
                c.change(ini);
                ADD_FAILURE() << c.name << ": no exception";
            } catch (const EIniFileWException& e) {
                // The message names the path in its narrow form.
                EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string()) << c.name;
            }
        }
        // The bytes are unchanged, the picture still gives a=1 and has no Big, and the folder
        // holds one entry, so no temporary file is left behind.
        EXPECT_EQ(ReadFileBytes(path), before) << c.name;
        EXPECT_EQ(ini.ReadString(u"A", u"a", u""), u"1") << c.name;
        EXPECT_EQ(ini.ReadString(u"Main", u"Big", u"none"), u"none") << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << c.name;
        // The object still works once there is room again.
        c.change(ini);
        EXPECT_NE(ReadFileBytes(path), before) << c.name;
    }
}

TEST(IniFileW, WriteIntoMissingFolderRaises) {
    TempDir dir;
    // The folder "no" is never created, so the file cannot be made.
    TIniFileW ini(Utf8ToWide((dir / "no" / "f.ini").string()));
    EXPECT_THROW(ini.WriteString(u"S", u"k", u"v"), EIniFileWException);
    // The failed write left no trace of k in the picture.
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"d"), u"d");
}

// Two threads write 50 keys each into their own section, and a fresh object is made for every
// write. The final parse must find all 100, so no write may overwrite the other thread's.
TEST(IniFileW, ThreadsWritingOneFileLoseNothing) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    auto writer = [&](std::u16string section) {
        for (int i = 0; i < 50; ++i) {
            TIniFileW ini(name);
            // The key is k plus an upper-case letter for i mod 26 and a lower-case letter for i /
            // 26. For example, i = 27 gives "kBb", so the 50 names are distinct.
            ini.WriteInteger(section,
                             u"k" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                 std::u16string(1, char16_t(u'a' + i / 26)),
                             i);
        }
    };
    std::thread t1(writer, u"One"), t2(writer, u"Two");
    t1.join();
    t2.join();
    TMemIniFileW check(name);
    for (auto s : {u"One", u"Two"}) {
        std::vector<std::u16string> keys;
        check.ReadSection(s, keys);
        EXPECT_EQ(keys.size(), 50u);
    }
}

// Each case writes to S with a new object over the same file. It then reads through section "s"
// with both TIniFileW and TMemIniFileW, which must agree.
TEST(IniFileW, ValuesReadBackAsTheFileHoldsThem) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    struct Case {
        const char* name;
        std::u16string key, value;
        std::u16string readKey, expected;
    } cases[] = {
        {"spaces are trimmed", u"k1", u"  x  ", u"k1", u"x"},
        // A written line break would make the rest a line (a key) of its own.
        {"a line break stays inside its value", u"k2", u"a\r\nb=c", u"k2", u"a  b=c"},
        {"the part behind it is no line", u"k3", u"a\nk3b=c", u"K3B", u"def"},
        {"nor behind U+2028", u"k4", u"a\u2028k4b=d", u"k4b", u"def"},
        {"equals signs stay in the value", u"k5", u"=a=b=", u"k5", u"=a=b="},
        {"quotes and semicolons stay", u"k6", u"\"q\" ;c", u"k6", u"\"q\" ;c"},
        {"letters beyond A-Z keep their case", u"\u00e4", u"lower", u"\u00c4", u"def"},
        {"empty value", u"k7", u"", u"k7", u""},
    };
    // Worked case: "a\r\nb=c" reads back as "a  b=c", with a space where each of CR and LF stood,
    // so no key b appears. Keys ä and Ä stay distinct because case folding covers only A-Z.
    for (const auto& c : cases) {
        TIniFileW ini(name);
        ini.WriteString(u"S", c.key, c.value);
        EXPECT_EQ(ini.ReadString(u"s", c.readKey, u"def"), c.expected) << c.name;
        TMemIniFileW mem(name);
        EXPECT_EQ(mem.ReadString(u"s", c.readKey, u"def"), c.expected) << c.name;
    }
    // After all that, appending still lands in the right section.
    TIniFileW ini(name);
    ini.WriteString(u"S", u"last", u"1");
    TMemIniFileW mem(name);
    EXPECT_EQ(mem.ReadString(u"S", u"last", u""), u"1");
}

TEST(IniFileW, TextAfterNulStaysOutOfReachAndWritesGoBeforeIt) {
    TempDir dir;
    auto path = dir / "f.ini";
    std::u16string name = Utf8ToWide(path.string());
    // The tail starts with a NUL. Reads stop before it, so Hidden is never seen.
    const std::u16string tail = std::u16string(1, u'\0') + u"[Hidden]\r\nh=1\r\n";
    WriteFileBytes(path, Le(u"[S]\r\nk=1\r\n" + tail));
    TIniFileW ini(name);
    EXPECT_EQ(ini.ReadString(u"Hidden", u"h", u"none"), u"none");
    ini.WriteString(u"S", u"j", u"2");
    ini.WriteString(u"T", u"t", u"3");
    // Both the new key and the new section go in before the NUL, and the tail is kept byte for
    // byte at the end.
    EXPECT_EQ(ReadFileBytes(path), Le(u"[S]\r\nk=1\r\nj=2\r\n\r\n[T]\r\nt=3\r\n" + tail));
    TMemIniFileW mem(name);
    EXPECT_EQ(mem.ReadString(u"T", u"t", u""), u"3");
}

TEST(IniFileW, SomethingOtherThanAFileGivesDefaultsAndRefusesWrites) {
    TempDir dir;
    auto fifo = dir / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero and a fifo both exist but are not regular files. Reads give the default, and
    // writes throw.
    for (auto path : {std::filesystem::path("/dev/zero"), fifo}) {
        TIniFileW ini(Utf8ToWide(path.string()));
        EXPECT_EQ(ini.ReadString(u"S", u"k", u"def"), u"def") << path;
        EXPECT_THROW(ini.WriteString(u"S", u"k", u"v"), EIniFileWException) << path;
        TMemIniFileW mem(Utf8ToWide(path.string()));
        EXPECT_EQ(mem.ReadString(u"S", u"k", u"def"), u"def") << path;
    }
}

TEST(IniFileW, NewLinesFitTheFileAsItIs) {
    TempDir dir;
    auto path = dir / "f.ini";
    struct Case {
        const char* name;
        std::u16string before;
        std::u16string section, key;
        std::u16string after;
    } cases[] = {
        {"mark only", u"", u"S", u"k", u"[S]\r\nk=v\r\n"},
        {"no line end at the end", u"[S]\r\na=1", u"S", u"k", u"[S]\r\na=1\r\nk=v\r\n"},
        {"header without line end", u"[S]", u"S", u"k", u"[S]\r\nk=v\r\n"},
        {"new section after unended line", u"[S]\r\na=1", u"T", u"k",
         u"[S]\r\na=1\r\n\r\n[T]\r\nk=v\r\n"},
        {"new section after an empty line", u"[S]\r\na=1\r\n\r\n", u"T", u"k",
         u"[S]\r\na=1\r\n\r\n[T]\r\nk=v\r\n"},
        {"LF file keeps its lines", u"[S]\na=1\n", u"S", u"k", u"[S]\na=1\nk=v\r\n"},
        {"key after the last line, before blank lines", u"[S]\r\na=1\r\n\r\n\r\n[T]\r\n", u"S",
         u"k", u"[S]\r\na=1\r\nk=v\r\n\r\n\r\n[T]\r\n"},
        {"comment before the first section", u"; only a note", u"S", u"k",
         u"; only a note\r\n\r\n[S]\r\nk=v\r\n"},
        {"empty section gets its first key", u"[E]\r\n\r\n[S]\r\na=1\r\n", u"e", u"k",
         u"[E]\r\nk=v\r\n\r\n[S]\r\na=1\r\n"},
        {"U+2028 line end", u"[S]\u2028a=1\u2028", u"S", u"k", u"[S]\u2028a=1\u2028k=v\r\n"},
    };
    // A key line written here always ends in CRLF, while existing LF or U+2028 line ends are left
    // as they are. An unended last line gets CRLF first. A new section follows exactly one empty
    // line, and a key joins its section after the last line, before blank lines.
    for (const auto& c : cases) {
        WriteFileBytes(path, Le(c.before));
        TIniFileW ini(Utf8ToWide(path.string()));
        ini.WriteString(c.section, c.key, u"v");
        EXPECT_EQ(ReadFileBytes(path), Le(c.after)) << c.name;
        EXPECT_EQ(ini.ReadString(c.section, c.key, u""), u"v") << c.name;
    }
}

// Each batch goes to all.ini through AppendSections and to one.ini as single WriteString calls,
// and the bytes must match after every batch.
TEST(IniFileW, AppendSectionsWritesWhatWriteStringWouldInOneWrite) {
    // Each batch goes in its own call, after the ones before it.
    const std::vector<std::vector<TIniSectionValues>> batches = {
        {
            {u"1", {{u"From", u"Ann"}, {u"Subj", u" spaced "}, {u"Empty", u""}}},
            {u"2", {{u"From", u"Bob"}, {u"From", u"Bob again"}}},
            {u"main", {{u"Extra", u"x"}}},
        },
        // Names that don't read back as written, keys that fold alike, a
        // section twice in one batch, breaks in names and values: each
        // must come out as the writes one by one make it.
        {{u"3", {{u"Key", u"a"}, {u"KEY", u"b"}}}},
        {{u"4", {{u"a=b", u"c"}, {u"a", u"d"}}}},
        {{u"5", {{u" Pad", u"e"}, {u"Pad", u"f"}}}},
        {{u"6", {{u";Note", u"g"}, {u"[x", u"y]"}, {u"x", u"h"}}}},
        {{u" 7 ", {{u"From", u"i"}, {u"To", u"i"}}}, {u"7", {{u"Subj", u"j"}}}},
        {{u"8\r\n[Main]", {{u"Li\nne", u"two\r\nlines"}, {u"Li ne", u"k"}}}},
        {{u"9", {{u"From", u"l"}}}, {u"9", {{u"Subj", u"m"}, {u"From", u"q"}}}},
        {{u"10", {{u"From", u"n"}, {u"Subj", u"o"}}}, {u"11", {{u"From", u"p"}}}},
    };
    struct Case {
        const char* name;
        const char* before; // nullptr: no file; else UTF-8 turned into FF FE UTF-16LE
        bool raw = false;   // the bytes as they are (another encoding)
    } cases[] = {
        {"no file", nullptr},
        {"mark only", ""},
        {"ends with a line break", "[Main]\r\nLastID=3\r\n"},
        {"ends without one", "[Main]\r\nLastID=3"},
        {"a section of the batch exists", "[2]\r\nFrom=old\r\nTo=t\r\n\r\n[Main]\r\nLastID=3\r\n"},
        {"no mark", "[Main]\r\nLastID=3\r\n", true},
    };
    // Each case gets its own TempDir, so the two files start equal and nothing is left from the
    // last case.
    for (const auto& c : cases) {
        TempDir dir;
        const auto one = dir / "one.ini";
        const auto all = dir / "all.ini";
        // With nullptr, neither file exists, and the first batch creates both.
        if (c.before) {
            const std::string bytes = c.raw ? std::string(c.before) : Le(Utf8ToWide(c.before));
            WriteFileBytes(one, bytes);
            WriteFileBytes(all, bytes);
        }
        TIniFileW ini(Utf8ToWide(all.string()));
        for (std::size_t b = 0; b < batches.size(); ++b) {
            {
                // byKey is destroyed before AppendSections runs, so only ini works on all.ini.
                TIniFileW byKey(Utf8ToWide(one.string()));
                for (const auto& s : batches[b])
                    for (const auto& [key, value] : s.Values)
                        byKey.WriteString(s.Name, key, value);
            }
            ini.AppendSections(batches[b]);
            EXPECT_EQ(ReadFileBytes(all), ReadFileBytes(one)) << c.name << ", batch " << b;
        }
        // The object's picture of the file follows the writes.
        EXPECT_EQ(ini.ReadString(u"2", u"From", u""), u"Bob again") << c.name;
        // The value " spaced " was written with spaces and reads back trimmed.
        EXPECT_EQ(ini.ReadString(u"1", u"Subj", u""), u"spaced") << c.name;
        // Key and KEY fold to one key, whose last value is b.
        EXPECT_EQ(ini.ReadString(u"3", u"key", u""), u"b") << c.name;
        // Section 9 appears twice in one batch, so its From ends as q from the second entry.
        EXPECT_EQ(ini.ReadString(u"9", u"Subj", u""), u"m") << c.name;
        EXPECT_EQ(ini.ReadString(u"9", u"From", u""), u"q") << c.name;
        EXPECT_EQ(ini.ReadString(u"11", u"From", u""), u"p") << c.name;
        std::vector<std::u16string> got, want;
        ini.ReadSections(got);
        TMemIniFileW mem(Utf8ToWide(all.string()));
        mem.ReadSections(want);
        EXPECT_EQ(got, want) << c.name;
        // An empty list leaves the file as it was.
        ini.AppendSections({});
        EXPECT_EQ(ReadFileBytes(all), ReadFileBytes(one)) << c.name;
    }
}

TEST(IniFileW, AFailedAppendOfSectionsLeavesTheFileAsItWas) {
    // Each value is 300 units, 600 bytes in UTF-16, more than the 400 bytes of room the limit
    // leaves, so neither section fits.
    const std::vector<TIniSectionValues> big = {
        {u"5", {{u"From", std::u16string(300, u'a')}}},
        {u"6", {{u"From", std::u16string(300, u'b')}}},
    };
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"append", Le(u"[Main]\r\nLastID=4\r\n")},
        {"rewrite", Le(u"[6]\r\nFrom=x\r\n\r\n[Main]\r\nLastID=4\r\n")},
    };
    // In the rewrite case, section 6 already exists, so the change cannot be a plain append.
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "Headers.dat";
        WriteFileBytes(path, c.before);
        TIniFileW ini(Utf8ToWide(path.string()));
        EXPECT_EQ(ini.ReadString(u"Main", u"LastID", u""), u"4");
        {
            ScopedFileSizeLimit limit(c.before.size() + 400);
            EXPECT_THROW(ini.AppendSections(big), EIniFileWException) << c.name;
        }
        // The file, the picture and the folder are all as before: no section 5 and no temporary
        // file.
        EXPECT_EQ(ReadFileBytes(path), c.before) << c.name;
        EXPECT_EQ(ini.ReadString(u"5", u"From", u"none"), u"none") << c.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << c.name;
        // Once the limit is gone, the same batch succeeds on the same object.
        ini.AppendSections(big);
        EXPECT_EQ(ini.ReadString(u"6", u"From", u""), std::u16string(300, u'b')) << c.name;
    }
}
