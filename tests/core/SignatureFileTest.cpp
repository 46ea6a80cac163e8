/*
 * Tests how per-account signature files named signatureN.dat in the fixture's user data folder are
 * read, written and read under a byte cap. Each test first puts raw bytes into place with
 * WriteFileBytes, or makes a folder, FIFO or link under the file's name, and then reads them back.
 * ReadSignatureLines splits text into lines after decoding it from a UTF-16LE, UTF-16BE or UTF-8
 * mark, or from the code page when there is no mark. WriteSignatureLines always writes a UTF-16LE
 * mark and ends each line with CR LF. ReadSignatureLinesCapped and ReadSignatureFile keep only the
 * whole lines within the cap, refuse anything that is not a regular file, and the latter reports
 * why.
 */
#include "core/SignatureFile.h"
#include "core/AccountKeys.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileWException.h"
#include "support/AccountsFixture.h"

#include <sys/stat.h>

namespace {

std::string Le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::string Be(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

using Lines = std::vector<std::u16string>;

} // namespace

using SignatureFile = AccountsFixture;

TEST_F(SignatureFile, ReadsEveryAcceptedEncoding) {
    // Cyrillic needs a code page that holds it, so the mark-less case can be produced by
    // WideToAnsi and decoded back to the same text.
    ScopedCodePage cp("windows-1251");
    // The text ends with CR LF, yet the expected lines have no empty third entry: a final line end
    // adds no line.
    const std::u16string text = u"Ivan \u041F\u0435\u0442\u0440\u043E\u0432\r\n+7 495\r\n";
    const Lines lines{u"Ivan \u041F\u0435\u0442\u0440\u043E\u0432", u"+7 495"};
    struct Case {
        const char* why;
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"UTF-16LE with its mark", "\xFF\xFE" + Le(text), lines},
        {"UTF-16BE with its mark", "\xFE\xFF" + Be(text), lines},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + WideToUtf8(text), lines},
        {"8-bit without a mark", WideToAnsi(text), lines},
        {"mark only", "\xFF\xFE", {}},
        {"empty file", "", {}},
        {"last line without line end", "\xFF\xFE" + Le(u"a\r\nb"), {u"a", u"b"}},
        {"CR, LF and CR LF",
         "\xFF\xFE" + Le(u"a\rb\nc\r\n\r\nd\n\re"),
         {u"a", u"b", u"c", u"", u"d", u"", u"e"}},
        {"odd trailing byte", "\xFF\xFE" + Le(u"a\r\n") + "x", {u"a"}},
        {"empty lines kept", "\xFF\xFE" + Le(u"\r\n\r\nx\r\n"), {u"", u"", u"x"}},
    };
    // Every case rewrites the same signature3.dat, so no case sees an earlier one's bytes; in the
    // mixed case "\n\r" counts as two line ends (hence the empty line before "e") while "\r\n"
    // counts as one, and the odd trailing byte is dropped.
    for (const auto& c : cases) {
        std::filesystem::create_directories(UserData());
        WriteFileBytes(UserData() / "signature3.dat", c.bytes);
        EXPECT_EQ(ReadSignatureLines(3), c.expected) << c.why;
    }
}

// A missing file and a folder in its place both give nullopt, which differs from the empty vector
// that an empty or mark-only file gives.
TEST_F(SignatureFile, MissingFileIsNoSignature) {
    EXPECT_EQ(ReadSignatureLines(1), std::nullopt);
    std::filesystem::create_directories(UserData() / "signature2.dat");
    EXPECT_EQ(ReadSignatureLines(2), std::nullopt);
}

// Expected bytes are the mark plus each line followed by CR LF, so no lines give the mark alone,
// and one empty line gives the mark and a single CR LF.
TEST_F(SignatureFile, WritesUtf16WithEveryLineEnded) {
    struct Case {
        const char* why;
        Lines lines;
        std::string bytes;
    } cases[] = {
        {"no lines", {}, "\xFF\xFE"},
        {"one empty line", {u""}, "\xFF\xFE" + Le(u"\r\n")},
        {"two lines",
         {u"Ann", u"\u20AC \U0001F600"},
         "\xFF\xFE" + Le(u"Ann\r\n\u20AC \U0001F600\r\n")},
    };
    for (const auto& c : cases) {
        WriteSignatureLines(4, c.lines);
        EXPECT_EQ(ReadFileBytes(UserData() / "signature4.dat"), c.bytes) << c.why;
        EXPECT_EQ(ReadSignatureLines(4), c.lines) << c.why;
    }
    // Writing also leaves the user data folder with permission bits 0700.
    struct stat st {};
    ASSERT_EQ(stat(UserData().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder under signature6.dat's name makes the write fail; the exception text names the path,
// and account 5's earlier file still reads back unchanged.
TEST_F(SignatureFile, FailedWriteKeepsTheOldFile) {
    WriteSignatureLines(5, {u"old"});
    std::filesystem::create_directories(UserData() / "signature6.dat");
    try {
        WriteSignatureLines(6, {u"new"});
        // Reached only when WriteSignatureLines returned without throwing.
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileWException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + (UserData() / "signature6.dat").string());
    }
    EXPECT_EQ(ReadSignatureLines(5), Lines{u"old"});
}

// What a reply reads on the worker: the same lines as ReadSignatureLines,
// nothing that is no regular file (a FIFO without a writer would hold the
// reader for good), and of a file past the cap its whole lines within it.
TEST_F(SignatureFile, CappedReadTakesWholeLinesOfRegularFilesOnly) {
    // Mark-less cases are plain ASCII, so they read the same under any single-byte page.
    ScopedCodePage cp("windows-1252");
    // Traces with 16 bytes: "ab\r\n"+"defgh\r\n"+"ijk\r\n" is 4+7+5 = 16, so it is whole; in the
    // third case 5+7 = 12 bytes are whole lines and the next 4 bytes "ijkl" are a cut line that is
    // dropped; 100 bytes with no line end give an empty list, not nullopt.
    constexpr std::size_t cap = 16;
    struct Case {
        const char* why;
        std::string bytes;
        std::optional<Lines> expected;
    } cases[] = {
        {"small file as ReadSignatureLines reads it", "\xFF\xFE" + Le(u"-- \r\nA"),
         Lines{u"-- ", u"A"}},
        {"exactly the cap", "ab\r\ndefgh\r\nijk\r\n", Lines{u"ab", u"defgh", u"ijk"}},
        {"past the cap: the cut line goes", "abc\r\ndefgh\r\nijklmnop\r\n",
         Lines{u"abc", u"defgh"}},
        {"past the cap right after a line end", "ab\r\ndefgh\r\nijk\r\nl",
         Lines{u"ab", u"defgh", u"ijk"}},
        {"UTF-16 past the cap", "\xFF\xFE" + Le(u"ab\r\ncd\r\nef\r\n"), Lines{u"ab", u"cd"}},
        {"one long line past the cap", std::string(100, 'x'), Lines{}},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(UserData());
        WriteFileBytes(UserData() / "signature3.dat", c.bytes);
        EXPECT_EQ(ReadSignatureLinesCapped(SignatureFileName(3), cap), c.expected) << c.why;
    }

    EXPECT_EQ(ReadSignatureLinesCapped(SignatureFileName(1), cap), std::nullopt) << "missing";
    std::filesystem::create_directories(UserData() / "signature2.dat");
    EXPECT_EQ(ReadSignatureLinesCapped(SignatureFileName(2), cap), std::nullopt) << "a folder";
    // The path helper given the user data folder yields the same path as SignatureFileName.
    EXPECT_EQ(SignatureFileIn(UserDataDir, 7), SignatureFileName(7));
    const std::filesystem::path fifo = UserData() / "signature7.dat";
    // ASSERT ends the test if the FIFO can't be made, since the read below would then test a
    // missing file instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadSignatureLinesCapped(SignatureFileName(7), cap), std::nullopt)
        << "a FIFO without a writer";
}

// The account editor saves what it shows, so it has to know why a read gave
// no whole text: only a missing file or one read to its end may be replaced.
TEST_F(SignatureFile, ReadSaysWhetherTheWholeFileWasRead) {
    // Same 16-byte cap: signature3.dat is exactly 16 bytes, and signature4.dat is 17, its extra
    // "l" making the read Cut.
    constexpr std::size_t cap = 16;
    std::filesystem::create_directories(UserData());
    WriteFileBytes(UserData() / "signature3.dat", "ab\r\ndefgh\r\nijk\r\n");
    WriteFileBytes(UserData() / "signature4.dat", "ab\r\ndefgh\r\nijk\r\nl");
    std::filesystem::create_directories(UserData() / "signature5.dat");
    ASSERT_EQ(mkfifo((UserData() / "signature6.dat").c_str(), 0600), 0);
    // The link points to its own name, so opening it never reaches a file and the read reports
    // Unreadable rather than Missing.
    std::filesystem::create_symlink("signature7.dat", UserData() / "signature7.dat");
    struct Case {
        const char* why;
        int32_t acntNo;
        TSignatureRead outcome;
        Lines lines;
    } cases[] = {
        {"missing", 1, TSignatureRead::Missing, {}},
        {"exactly the cap", 3, TSignatureRead::Whole, {u"ab", u"defgh", u"ijk"}},
        {"one byte past the cap", 4, TSignatureRead::Cut, {u"ab", u"defgh", u"ijk"}},
        {"a folder", 5, TSignatureRead::NoRegularFile, {}},
        {"a FIFO without a writer", 6, TSignatureRead::NoRegularFile, {}},
        {"a link to itself", 7, TSignatureRead::Unreadable, {}},
    };
    for (const auto& c : cases) {
        // Lines stay empty for every outcome that read nothing, while Cut still hands back the
        // whole lines within the cap.
        const TSignatureFileRead read = ReadSignatureFile(SignatureFileName(c.acntNo), cap);
        EXPECT_EQ(read.Outcome, c.outcome) << c.why;
        EXPECT_EQ(read.Lines, c.lines) << c.why;
    }
}
