/*
 * Checks TMemIniFileW, an in-memory INI file. Its sections are kept in file order as a
 * THashedStringListW of names, and each name's object is the list of that section's lines. Bytes
 * are decoded by their byte order mark, or by the current 8-bit code page when there is none.
 * Reads, writes and deletes act on the later of equally named sections and keys. UpdateFile
 * rewrites the whole file as UTF-16LE. Dump flattens the section lists into one string for
 * comparison. DumpBytes parses raw bytes without touching the disk.
 */
#include "core/MemIniFileW.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>

using namespace std::string_literals;

namespace {

// "[name]{line|line}" for every section in order.
std::string Dump(TMemIniFileW& ini) {
    // Builds "[name]{line|line}" for each section. For example, [Main] holding A=1 and B=2 gives
    // "[Main]{A=1|B=2}", and a section with no lines gives "[E]{}".
    std::u16string out;
    THashedStringListW& sections = ini.Sections();
    for (int s = 0; s < sections.Count(); ++s) {
        out += u"[" + sections.Strings(s) + u"]{";
        // Dereferenced without a check, so every section, even an empty one, must carry a line
        // list.
        const THashedStringListW* lines = sections.Objects(s);
        for (int i = 0; i < lines->Count(); ++i)
            out += (i ? u"|" : u"") + lines->Strings(i);
        out += u"}";
    }
    return U8(out);
}

std::string DumpBytes(const std::string& bytes) {
    // An empty file name loads nothing, as the missing-file test shows. Only the bytes given to
    // LoadFromBytes count.
    TMemIniFileW ini(u"");
    ini.LoadFromBytes(bytes);
    return Dump(ini);
}

} // namespace

// Header names and the text around '=' are trimmed of spaces and control characters. Lines
// starting with ';' and blank lines are dropped, as are lines before the first header. An unclosed
// '[' starts no section, and inside a section it stays an ordinary line. Duplicate headers stay
// separate sections.
TEST(MemIniFileW, ParsesLinesByTheFileRules) {
    // Sets the 8-bit code page for the scope of this test.
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        std::u16string text;
        const char* dump;
    } cases[] = {
        {"plain", u"[Main]\r\nA=1\r\nB=2\r\n", "[Main]{A=1|B=2}"},
        {"spaced header", u"[ Main ]\r\nA=1", "[Main]{A=1}"},
        {"open header before sections", u"[Main\r\n[S]\r\nx=1", "[S]{x=1}"},
        {"open header inside a section", u"[S]\r\n[Main\r\n", "[S]{[Main}"},
        {"empty name", u"[]\r\n=v\r\n", "[]{=v}"},
        {"equals in value", u"[S]\r\nKey = a=b", "[S]{Key=a=b}"},
        {"empty key", u"[S]\r\n =value", "[S]{=value}"},
        {"trims controls", u"[S]\r\n\t\x01 K \t=\t v \x1f\r\n", "[S]{K=v}"},
        {"bare line kept", u"[S]\r\n  just text  \r\n", "[S]{just text}"},
        {"comments and blanks dropped", u"; top\r\n\r\n[S]\r\n;c=1\r\n\r\n  ; x\r\nk=1",
         "[S]{k=1}"},
        {"lines before first section dropped", u"a=1\r\nb\r\n[S]\r\nc=3", "[S]{c=3}"},
        {"semicolon inside value", u"[S]\r\nk=a;b \"q\"", "[S]{k=a;b \"q\"}"},
        {"duplicate sections kept", u"[S]\r\na=1\r\n[s]\r\nb=2", "[S]{a=1}[s]{b=2}"},
        {"empty section", u"[E]\r\n[S]\r\na=1", "[E]{}[S]{a=1}"},
        {"LF and CR line ends", u"[S]\na=1\rb=2\r\nc=3", "[S]{a=1|b=2|c=3}"},
        {"U+2028 line end", u"[S]\u2028a=1\u2028b=2", "[S]{a=1|b=2}"},
        {"CR LF U+2028 is one line end", u"[S]\r\n\u2028a=1\r\u2028b=2\n\u2028c=3",
         "[S]{a=1|b=2|c=3}"},
        {"LF CR is two line ends", u"[S]\n\ra=1", "[S]{a=1}"},
        {"NUL ends the text", std::u16string(u"[S]\r\na=1\r\nb=2") + u'\0' + u"\r\nc=3",
         "[S]{a=1|b=2}"},
        {"NUL inside a line", std::u16string(u"[S]\r\na=1") + u'\0' + u"23", "[S]{a=1}"},
        {"header with bracket inside", u"[a]b]\r\nk=v", "[a]b]{k=v}"},
        {"empty file", u"", ""},
    };
    // Line ends are CR, LF, CRLF and U+2028, and a CR or LF followed by U+2028 counts as one line
    // end. LF followed by CR counts as two. A NUL ends the whole text, even in the middle of a
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(DumpBytes(Le(c.text)), c.dump) << c.name;
}

// FF FE selects UTF-16LE, FE FF selects UTF-16BE, and EF BB BF selects UTF-8. Anything else is
// read in the code page, so C3 A4 without a mark becomes two characters. An odd trailing byte of
// UTF-16 is dropped.
TEST(MemIniFileW, DetectsTheEncodingFromTheByteOrderMark) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        std::string bytes;
        const char* dump;
    } cases[] = {
        {"UTF-16LE", Le(u"[S]\r\nk=\u00e4\u4e2d"), "[S]{k=\u00e4\u4e2d}"},
        {"UTF-16BE", "\xFE\xFF\0[\0S\0]\0\n\0k\0=\x4e\x2d"s, "[S]{k=\u4e2d}"},
        {"UTF-16LE odd last byte", Le(u"[S]\r\nk=v") + "x", "[S]{k=v}"},
        {"UTF-8", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\xE4\xB8\xAD", "[S]{k=\u00e4\u4e2d}"},
        {"8-bit", "[S]\r\nk=\xE4\x80", "[S]{k=\u00e4\u20ac}"},
        {"8-bit looks like UTF-8", "[S]\r\nk=\xC3\xA4", "[S]{k=\u00c3\u00a4}"},
        {"one byte", "\xFF", ""},
        {"zero bytes", "", ""},
        {"FF FE alone", "\xFF\xFE", ""},
        {"EF BB alone is 8-bit", "\xEF\xBB", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpBytes(c.bytes), c.dump) << c.name;
}

// Every operation picks the later match. The read finds K=4 in [s]. The write replaces that same
// line with k=5, spelled as given. DeleteKey then removes k=5, so K=3 shows through. EraseSection
// removes only [s], after which [S] answers with its later key, k=2.
TEST(MemIniFileW, ReadsWritesAndDeletesTheLaterOfEqualNames) {
    TMemIniFileW ini(u"");
    ini.LoadFromBytes(Le(u"[S]\r\nK=1\r\nk=2\r\n[Other]\r\nx=1\r\n[s]\r\nK=3\r\nK=4\r\n"));
    EXPECT_EQ(ini.ReadString(u"S", u"K", u"-"), u"4");
    ini.WriteString(u"S", u"k", u"5");
    EXPECT_EQ(Dump(ini), "[S]{K=1|k=2}[Other]{x=1}[s]{K=3|k=5}");
    ini.DeleteKey(u"s", u"K");
    EXPECT_EQ(ini.ReadString(u"S", u"K", u"-"), u"3");
    std::vector<std::u16string> names;
    ini.ReadSection(u"S", names);
    EXPECT_EQ(names, std::vector<std::u16string>{u"K"});
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"S", u"Other", u"s"}));
    ini.EraseSection(u"S");
    EXPECT_EQ(Dump(ini), "[S]{K=1|k=2}[Other]{x=1}");
    EXPECT_EQ(ini.ReadString(u"S", u"K", u"-"), u"2");
}

// Stored keys are trimmed, so "Key " with a trailing space never matches. A line with no '=' can't
// be read as a key, and ReadSection lists its name as empty. An empty key is a real key and reads
// "value".
TEST(MemIniFileW, ReadsAndWritesByNameAsStored) {
    TMemIniFileW ini(u"");
    ini.LoadFromBytes(Le(u"[Main]\r\nKey = a=b\r\n=value\r\nbare\r\n"));
    struct Read {
        std::u16string section, key;
        std::u16string expected;
    } reads[] = {
        {u"MAIN", u"KEY", u"a=b"},  {u"main", u"", u"value"},  {u"Main", u"bare", u"def"},
        {u"Main", u"Key ", u"def"}, {u"Nope", u"Key", u"def"}, {u"Ma\u00efn", u"Key", u"def"},
    };
    for (const auto& r : reads)
        EXPECT_EQ(ini.ReadString(r.section, r.key, u"def"), r.expected)
            << U8(r.section) << "/" << U8(r.key);
    std::vector<std::u16string> names;
    ini.ReadSection(u"main", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Key", u"", u""}));
    ini.ReadSectionValues(u"main", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Key=a=b", u"=value", u"bare"}));
    ini.WriteString(u"New", u"k", u"  x  ");
    // In memory the value keeps its spaces. Only after saving and reloading is it trimmed to "x".
    EXPECT_EQ(ini.ReadString(u"new", u"K", u""), u"  x  ");
    // A line break in a value would make a line of its own after saving.
    ini.WriteString(u"New", u"crlf", u"a\r\nb=c");
    // CR and LF become one space each, so "a\r\nb=c" is stored as "a  b=c" and no key b appears
    // after reloading.
    EXPECT_EQ(ini.ReadString(u"new", u"crlf", u""), u"a  b=c");

    TMemIniFileW again(u"");
    again.LoadFromBytes(ini.SaveToBytes());
    EXPECT_EQ(again.ReadString(u"New", u"k", u""), u"x");
    EXPECT_EQ(again.ReadString(u"New", u"crlf", u""), u"a  b=c");
    EXPECT_EQ(again.ReadString(u"New", u"b", u"none"), u"none");
}

// A section with no lines counts as absent for SectionExists, yet ReadSections lists it and saving
// writes its header followed by one blank line.
TEST(MemIniFileW, EmptySectionIsAbsentButListedAndWrittenBack) {
    TMemIniFileW ini(u"");
    ini.LoadFromBytes(Le(u"[Empty]\r\n[Full]\r\nk=v\r\n"));
    EXPECT_FALSE(ini.SectionExists(u"Empty"));
    EXPECT_TRUE(ini.SectionExists(u"FULL"));
    EXPECT_FALSE(ini.SectionExists(u"Missing"));
    std::vector<std::u16string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Empty", u"Full"}));
    EXPECT_EQ(ini.SaveToBytes(), Le(u"[Empty]\r\n\r\n[Full]\r\nk=v\r\n\r\n"));
}

// Each input, whatever its encoding, comments or spacing, is rewritten by UpdateFile to the same
// UTF-16LE bytes: CRLF line ends, trimmed keys and values, and one blank line after each section.
TEST(MemIniFileW, SavedFileIsUtf16LeWithOneEmptyLineAfterEachSection) {
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"8-bit with comments", "; note\r\n[A]\r\n\r\nk = \xE4 \r\n\r\n\r\n[B]\nx=1"},
        {"UTF-8", "\xEF\xBB\xBF[A]\nk=\xC3\xA4\n[B]\nx=1\n"},
        {"UTF-16BE", "\xFE\xFF\0[\0A\0]\0\n\0k\0=\0\xE4\0\n\0[\0B\0]\0\n\0x\0=\0\x31"s},
        {"UTF-16LE", Le(u"[A]\r\nk=\u00e4\r\n[B]\r\nx=1")},
    };
    for (const auto& c : cases) {
        auto path = dir / "file.ini";
        WriteFileBytes(path, c.before);
        TMemIniFileW ini(Utf8ToWide(path.string()));
        ini.UpdateFile();
        EXPECT_EQ(ReadFileBytes(path), Le(u"[A]\r\nk=\u00e4\r\n\r\n[B]\r\nx=1\r\n\r\n")) << c.name;
    }
}

TEST(MemIniFileW, MissingFileOrFolderStartsEmptyAndChangesStayInMemory) {
    TempDir dir;
    for (auto name : {"missing.ini", ""}) {
        auto path = dir / name;
        TMemIniFileW ini(name[0] ? Utf8ToWide(path.string()) : std::u16string());
        EXPECT_EQ(ini.ReadString(u"S", u"k", u"def"), u"def") << name;
        EXPECT_EQ(ini.ReadInteger(u"S", u"k", 7), 7);
    }
    // A folder given as the file name loads no sections.
    TMemIniFileW folder(dir.wide());
    EXPECT_EQ(Dump(folder), "");

    auto path = dir / "kept.ini";
    WriteFileBytes(path, Le(u"[S]\r\nk=old\r\n"));
    {
        TMemIniFileW ini(Utf8ToWide(path.string()));
        ini.WriteString(u"S", u"k", u"new");
        ini.EraseSection(u"S");
    }
    EXPECT_EQ(ReadFileBytes(path), Le(u"[S]\r\nk=old\r\n"));
}

// Writing through a symbolic link updates the target and leaves the link in place. The mode drops
// from 0640 to 0600.
TEST(MemIniFileW, UpdateFileLeavesTheFileOwnerOnlyAndFollowsLinks) {
    TempDir dir;
    auto target = dir / "real.ini";
    auto link = dir / "link.ini";
    WriteFileBytes(target, Le(u"[S]\r\nk=1\r\n"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    TMemIniFileW ini(Utf8ToWide(link.string()));
    ini.WriteString(u"S", u"k", u"2");
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), Le(u"[S]\r\nk=2\r\n\r\n"));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The owner's bits stay; group and others lose theirs (a settings file
    // holds passwords).
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(MemIniFileW, FailedUpdateLeavesOldFileAndMemoryAsTheyWere) {
    TempDir dir;
    auto path = dir / "settings.ini";
    const std::string before = Le(u"[Main]\r\nCheckTime=10\r\n");
    WriteFileBytes(path, before);
    TMemIniFileW ini(Utf8ToWide(path.string()));
    // 4000 characters take more than 8000 bytes in UTF-16, far over the 1000-byte limit set below.
    ini.WriteString(u"Main", u"Big", std::u16string(4000, u'x'));
    {
        ScopedFileSizeLimit limit(1000);
        // The failed write throws, and afterwards the old file, the in-memory value and the single
        // directory entry are all unchanged.
        EXPECT_THROW(ini.UpdateFile(), std::system_error);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(ini.ReadString(u"Main", u"Big", u"").size(), 4000u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // With the limit gone, the same object saves, and a fresh load sees both the new key and the
    // old one.
    ini.UpdateFile();
    TMemIniFileW reread(Utf8ToWide(path.string()));
    EXPECT_EQ(reread.ReadString(u"Main", u"Big", u"").size(), 4000u);
    EXPECT_EQ(reread.ReadString(u"Main", u"CheckTime", u""), u"10");
}

TEST(MemIniFileW, UpdateFileIntoMissingFolderThrows) {
    TempDir dir;
    TMemIniFileW ini(Utf8ToWide((dir / "no" / "such.ini").string()));
    ini.WriteString(u"S", u"k", u"v");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
}

// After BuildAllIndexes, no read changes the build count: hits, a missing section, the empty
// section C, and section lists. A write followed by a read raises it.
TEST(MemIniFileW, BuildAllIndexesLetsReadsLeaveTheObjectAlone) {
    TMemIniFileW ini(u"");
    ini.LoadFromBytes(Le(u"[A]\r\nk=1\r\n[B]\r\nk=2\r\nj=3\r\n[C]\r\n"));
    ini.BuildAllIndexes();
    uint64_t builds = ini.IndexBuilds();
    std::vector<std::u16string> list;
    for (int i = 0; i < 10; ++i) {
        ini.ReadString(u"b", u"J", u"");
        ini.ReadInteger(u"A", u"k", 0);
        ini.ReadString(u"Missing", u"k", u"");
        ini.ReadString(u"C", u"k", u"");
        ini.SectionExists(u"B");
        ini.ReadSection(u"A", list);
        ini.ReadSectionValues(u"B", list);
    }
    EXPECT_EQ(ini.IndexBuilds(), builds);
    ini.WriteString(u"A", u"new", u"1");
    ini.ReadString(u"A", u"new", u"");
    EXPECT_GT(ini.IndexBuilds(), builds);
}
