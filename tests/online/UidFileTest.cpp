/*
 * Checks the per-account identifier file. UidFileName builds its path. ReadUidFile decodes
 * whatever encoding the existing bytes show and returns the complete lines. Opening a TUidFile
 * creates the file with the UTF-16LE mark, cuts back a torn last line, or rewrites a file in
 * another encoding as UTF-16LE; each Append then adds one identifier ending in CR LF. Each case
 * writes raw bytes with WriteFileBytes and compares either raw bytes or UTF-8 lines, so the
 * expectations show exactly what lands on disk.
 */
#include "online/UidFile.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Encodes each UTF-16 unit low byte first, so u"a" becomes the two bytes 0x61 0x00; with Mark in
// front, this is the layout the writer is expected to produce.
std::string Le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

const std::string Mark = "\xFF\xFE";

// Converts decoded lines to UTF-8 so that failures print readably.
std::vector<std::string> U8s(const std::vector<std::u16string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(U8(l));
    return out;
}

} // namespace

TEST(UidFile, NameCarriesTheAccountNumber) {
    EXPECT_EQ(UidFileName(u"/home/u/UserData", 7), u"/home/u/UserData/UIDs7.dat");
}

TEST(UidFile, ReadingFollowsTheMarkAndDropsAnInterruptedLastLine) {
    // The 8-bit cases depend on this code page; their bytes are converted through it, and the
    // expected lines are given in UTF-8.
    ScopedCodePage cp("windows-1252");
    // In the UTF-16LE cases, a final line without CR LF or a trailing odd byte is dropped. For
    // example, Mark plus Le("a\r\nbc") cut to 9 bytes keeps the mark, one CR LF line and one byte
    // of b, leaving only a. The big-endian, UTF-8 and 8-bit cases keep their unterminated last
    // line.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"utf-16le", Mark + Le(u"a\r\nb\r\n"), {"a", "b"}},
        {"utf-16le empty line kept in the middle", Mark + Le(u"a\r\n\r\nb\r\n"), {"a", "", "b"}},
        {"utf-16le last line without CR LF is not seen", Mark + Le(u"a\r\nbc"), {"a"}},
        {"utf-16le cut after CR", Mark + Le(u"a\r\nbc\r"), {"a"}},
        {"utf-16le odd byte count", Mark + Le(u"a\r\nb\r\n") + "c", {"a", "b"}},
        {"utf-16le odd count inside a line", Mark + Le(u"a\r\nbc").substr(0, 9), {"a"}},
        {"mark only", Mark, {}},
        {"half a mark", "\xFF", {}},
        {"empty file", "", {}},
        {"utf-16be", std::string("\xFE\xFF\0a\0\r\0\n\0b", 10), {"a", "b"}},
        {"utf-8 with mark, last line whole", "\xEF\xBB\xBFx\ny\xC3\xA9", {"x", "y\xC3\xA9"}},
        {"8-bit, any line break", "p\rq\r\nr\ns", {"p", "q", "r", "s"}},
        {"8-bit code page", "caf\xE9\r\n", {"caf\xC3\xA9"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileBytes(dir / "u.dat", c.bytes);
        EXPECT_EQ(U8s(ReadUidFile(Utf8ToWide((dir / "u.dat").string()))), c.lines) << c.name;
    }
    // A file that does not exist reads as no lines rather than failing.
    EXPECT_TRUE(ReadUidFile(Utf8ToWide((dir / "missing.dat").string())).empty());
}

TEST(UidFile, AppendingCreatesTheMarkOnceAndWritesCrLf) {
    TempDir dir;
    const auto name = Utf8ToWide((dir / "UIDs1.dat").string());
    {
        TUidFile file(name);
        EXPECT_EQ(ReadFileBytes(dir / "UIDs1.dat"), Mark); // exists before any identifier
        file.Append(u"a");
        file.Append(u"b\u00e9");
    }
    {
        // Reopening an existing file adds no second mark.
        TUidFile file(name);
        file.Append(u"c");
    }
    EXPECT_EQ(ReadFileBytes(dir / "UIDs1.dat"), Mark + Le(u"a\r\nb\u00e9\r\nc\r\n"));
}

TEST(UidFile, OpeningRepairsAnInterruptedAppendSoTheNextIdentifierStandsAlone) {
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"half a line", Mark + Le(u"a\r\nbc")},
        {"line without LF", Mark + Le(u"a\r\nbc\r")},
        {"odd byte count", Mark + Le(u"a\r\n") + "b"},
        {"odd count in the line end", Mark + Le(u"a\r\nb\r\n").substr(0, 11)},
    };
    // Each torn tail is cut back to the last whole CR LF before x is appended. The 11-byte case
    // (mark, a CR LF, b, half a CR) therefore also ends as a, then x.
    for (const auto& c : cases) {
        TempDir dir;
        const auto name = Utf8ToWide((dir / "UIDs2.dat").string());
        WriteFileBytes(dir / "UIDs2.dat", c.before);
        {
            TUidFile file(name);
            file.Append(u"x");
        }
        EXPECT_EQ(ReadFileBytes(dir / "UIDs2.dat"), Mark + Le(u"a\r\nx\r\n")) << c.name;
        EXPECT_EQ(U8s(ReadUidFile(name)), (std::vector<std::string>{"a", "x"})) << c.name;
    }
}

TEST(UidFile, ATornMarkOrAFileInAnotherEncodingBecomesUtf16) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        std::string before;
        std::u16string after;
    } cases[] = {
        {"half a mark", "\xFF", u"n\r\n"},
        {"8-bit lines", "old1\r\nold\xE9", u"old1\r\nold\u00e9\r\nn\r\n"},
        {"utf-8 with mark", "\xEF\xBB\xBFk\n", u"k\r\nn\r\n"},
    };
    // Each file is rewritten as UTF-16LE with the mark, keeping its lines and terminating an
    // unfinished last one, and the rewrite must leave no .tmp file beside it.
    for (const auto& c : cases) {
        TempDir dir;
        const auto name = Utf8ToWide((dir / "UIDs3.dat").string());
        WriteFileBytes(dir / "UIDs3.dat", c.before);
        {
            TUidFile file(name);
            file.Append(u"n");
        }
        EXPECT_EQ(ReadFileBytes(dir / "UIDs3.dat"), Mark + Le(c.after)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "UIDs3.dat.tmp")) << c.name;
    }
}

TEST(UidFile, AFileThatCantBeCreatedThrows) {
    TempDir dir;
    WriteFileBytes(dir / "plainfile", "x"); // a file where the folder should be
    // Creation fails because a component of the path is a regular file, and the constructor
    // reports this with std::runtime_error.
    EXPECT_THROW(TUidFile(Utf8ToWide((dir / "plainfile" / "UIDs1.dat").string())),
                 std::runtime_error);
}
