/*
 * Tests TMyMessage::LoadFromFile on fixture messages and on files written by the tests, and tests
 * MessageHeaderLines, which splits raw bytes into header lines up to the first empty line. The
 * LoadFromFile tests cover real-shaped headers, damaged headers and a missing file. They also
 * cover byte order marks and a header that crosses the boundaries of the pieces the file is read
 * in. The helpers build expected dates, fixture paths and UTF-16 file bytes.
 */
#include "core/CodePage.h"
#include "core/DateTime.h"
#include "message/MessageFileLines.h"
#include "message/MyMessage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string kUserAgent = "Ostrel v2.0";

// The calendar fields of an expected date, turned into a TDateTime by At.
struct Moment {
    int y, mo, d, h, mi, s;
};

TDateTime At(const Moment& m) {
    TDateTime v = 0;
    // A moment that cannot be encoded fails the test here, instead of quietly comparing against 0.
    EXPECT_TRUE(TryEncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, 0, v));
    return v;
}

// Resolves the name inside the source tree's fixture folder and returns the wide path that
// LoadFromFile takes.
std::u16string FixturePath(const std::string& name) {
    return Utf8ToWide(SourcePath("tests/fixtures/messages/" + name).string());
}

// Writes a byte order mark, then each UTF-16 unit as two bytes in the chosen order. For example,
// u'a' (0x0061) becomes "a\0" in little-endian and "\0a" in big-endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

TEST(TMyMessage, LoadFromFileReadsRealShapedMessages) {
    // With TZ set to UTC, the expected dates do not depend on the machine's time zone.
    ScopedEnv tz("TZ", "UTC");
    const struct {
        std::string file;
        std::string codePage;
        std::u16string subject, from, to, cc, organization;
        std::string contentType;
        Moment date;
    } cases[] = {
        {"hdr-typical.eml",
         "windows-1252",
         u"Скидки недели",
         u"Магазин <news@shop.example>",
         u"Иван Петров <ivan@mail.example>, Maria <maria@mail.example>",
         u"boss@mail.example",
         u"Shop Example Ltd.",
         "multipart/alternative",
         {2008, 1, 15, 7, 30, 0}},
        {"hdr-koi8r.eml",
         "windows-1251",
         u"Отчёт за март",
         u"Сергей <sergey@example.ru>",
         u"Петров <petrov@example.ru>",
         u"",
         u"",
         "text/plain",
         {2003, 3, 3, 9, 0, 0}},
        {"hdr-header-only.eml",
         "windows-1252",
         u"Header block without an empty line",
         u"Alice <alice@example.org>",
         u"bob@example.org",
         u"",
         u"",
         "text/html",
         {2025, 4, 2, 14, 15, 0}},
        {"hdr-undisclosed.eml",
         "windows-1252",
         u"Offer",
         u"Deals, Best <deals@bulk.example>",
         u"undisclosed-recipients:",
         u"",
         u"",
         "TEXT/PLAIN",
         {2010, 2, 1, 23, 59, 59}},
        {"hdr-date-wins-over-received.eml",
         "windows-1252",
         u"Happy new year",
         u"a@example.net",
         u"",
         u"",
         u"",
         "",
         {2021, 12, 31, 23, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each fixture is read under its own code page, which is set anew for every case.
        ScopedCodePage cp(c.codePage);
        TMyMessage m(true, kUserAgent);
        m.LoadFromFile(FixturePath(c.file));
        EXPECT_TRUE(m.Loaded) << c.file;
        EXPECT_EQ(U8(m.Subject), U8(c.subject)) << c.file;
        EXPECT_EQ(U8(m.From.DisplayText()), U8(c.from)) << c.file;
        EXPECT_EQ(U8(m.To.DisplayText()), U8(c.to)) << c.file;
        EXPECT_EQ(U8(m.Cc.DisplayText()), U8(c.cc)) << c.file;
        EXPECT_EQ(U8(m.Organization), U8(c.organization)) << c.file;
        EXPECT_EQ(m.ContentType, c.contentType) << c.file;
        // Dates are compared within 1e-6 rather than exactly.
        EXPECT_NEAR(m.Date, At(c.date), 1e-6) << c.file;
    }
}

TEST(TMyMessage, LoadFromFileSurvivesDamagedHeaders) {
    ScopedCodePage cp("windows-1252");
    TMyMessage m(true, kUserAgent);
    m.LoadFromFile(FixturePath("hdr-garbage.eml"));
    EXPECT_TRUE(m.Loaded);
    EXPECT_EQ(U8(m.Subject), "a bzz");
    EXPECT_EQ(m.From.Count(), 0);
    EXPECT_EQ(m.To.Count(), 0);
    EXPECT_EQ(m.Cc.Count(), 0);
    EXPECT_EQ(m.ContentType, "");
    // A damaged file still yields a date, one within an hour (1/24) of the current time.
    EXPECT_LT(std::fabs(m.Date - Now()), 1.0 / 24);

    // The same object is loaded again, and the second file's fields replace the first's. With a
    // Received field after the Date, the date becomes 0.
    m.LoadFromFile(FixturePath("hdr-received-last.eml"));
    EXPECT_EQ(m.Date, 0);
    EXPECT_EQ(U8(m.Subject), "Received after Date");
}

TEST(TMyMessage, LoadFromFileWithoutAFileChangesNothing) {
    TempDir dir;
    TMyMessage m(true, kUserAgent);
    m.Subject = u"kept";
    m.LoadFromFile(Utf8ToWide((dir / "missing.msg").string()));
    // Neither a missing file nor a directory path changes anything, so the constructor's text/html
    // and the unloaded state stay as they were.
    m.LoadFromFile(dir.wide());
    EXPECT_EQ(m.Subject, u"kept");
    EXPECT_FALSE(m.Loaded);
    EXPECT_EQ(m.ContentType, "text/html");
}

TEST(TMyMessage, LoadFromFileFollowsTheByteOrderMark) {
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    // The body repeats a Subject field, so reading past the header's empty line would show up as
    // the wrong subject.
    const std::u16string text =
        u"From: Zoë <z@x.example>\r\nSubject: Grüße\r\n\r\nSubject: body\r\n";
    // The last case adds an odd trailing byte, which must not stop the UTF-16 text from being
    // read.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"8-bit", WideToAnsi(text)},
        {"utf-8 with mark", "\xEF\xBB\xBF" + WideToUtf8(text)},
        {"utf-16le", Utf16(text, false)},
        {"utf-16be", Utf16(text, true)},
        {"utf-16le with an odd byte", Utf16(text, false) + "x"},
    };
    for (const auto& c : cases) {
        // The same path is rewritten in each iteration, and a fresh message reads it.
        WriteFileBytes(dir / "m.msg", c.bytes);
        TMyMessage m(true, kUserAgent);
        m.LoadFromFile(Utf8ToWide((dir / "m.msg").string()));
        EXPECT_EQ(U8(m.Subject), "Grüße") << c.name;
        EXPECT_EQ(U8(m.From.DisplayText()), "Zoë <z@x.example>") << c.name;
    }
}

// The header is read in growing pieces; wherever a piece ends (inside the
// empty line's CR LF, inside a UTF-16 character, or far past a header of
// more than one piece) the header comes out as the whole file gives it.
TEST(TMyMessage, LoadFromFileReadsTheHeaderWhereverAPieceEnds) {
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    const std::u16string tail = u"\r\nSubject: Grüße\r\n\r\nSubject: body\r\n";
    // The size of the first piece in bytes, and the first boundary tested.
    const std::size_t firstPiece = 64 * 1024;
    for (const bool wide : {false, true}) {
        // The number of bytes per character, which turns a byte boundary into a character
        // position. In UTF-16, the 65536-byte boundary falls at character 32768.
        const std::size_t unit = wide ? 2 : 1;
        // Where the header's last CR LF CR LF starts, in characters.
        std::vector<std::size_t> ends;
        // Seven positions around each of two boundaries. For 8-bit text at 64 KiB these run from
        // 65532 to 65538, and for UTF-16 from 32764 to 32770.
        for (std::size_t piece : {firstPiece, 3 * firstPiece})
            for (int d = -4; d <= 2; ++d)
                ends.push_back(piece / unit + d);
        for (const std::size_t end : ends) {
            const std::u16string prefix = u"X-Pad: ";
            // Fills the first field so the header's end lands near end. For end 65536 the padding
            // is 65536 - 7 - 16 - 1 = 65512 characters.
            const std::size_t padding =
                end - prefix.size() - std::u16string(u"\r\nSubject: Grüße").size() - 1;
            std::u16string text = prefix + std::u16string(padding, u'a') + tail;
            // 300 K characters after the body take the file far past both boundaries.
            text += std::u16string(300 * 1024, u'b');
            // UTF-16 is written little-endian with its mark, and 8-bit text goes through the code
            // page.
            WriteFileBytes(dir / "m.msg", wide ? Utf16(text, false) : WideToAnsi(text));
            TMyMessage m(true, kUserAgent);
            m.LoadFromFile(Utf8ToWide((dir / "m.msg").string()));
            EXPECT_EQ(U8(m.Subject), "Grüße") << (wide ? "utf-16 " : "8-bit ") << end;
        }
    }
}

TEST(MessageHeaderLines, SplitsUpToTheFirstEmptyLine) {
    // UTF-8 and UTF-16 input is converted into windows-1252, so é becomes the single byte \xe9 and
    // a character the code page lacks becomes '?'.
    ScopedCodePage cp("windows-1252");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "a\r\nb\r\n\r\nbody\r\n", {"a", "b", ""}},
        {"lf", "a\nb\n\nbody", {"a", "b", ""}},
        {"cr", "a\rb\r\rbody", {"a", "b", ""}},
        {"no empty line", "a\r\nb", {"a", "b"}},
        {"line end at the end starts no line", "a\r\n", {"a"}},
        {"nul ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {"empty file", "", {}},
        {"one byte", "x", {"x"}},
        {"lf cr is two line ends", "a\n\rb", {"a", ""}},
        {"8-bit bytes kept", "S: \xe9\xff\x81\r\n", {"S: \xe9\xff\x81"}},
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "a\xC3\xA9\r\n\r\nb",
         {"a\xe9", ""}},
        {"utf-16le line separator",
         std::string("\xFF\xFE"
                     "a\0\x28\x20"
                     "b\0",
                     8),
         {"a", "b"}},
        {"utf-16le cr lf u2028 is one line end",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0\x28\x20"
                     "b\0",
                     12),
         {"a", "b"}},
        {"utf-16 character outside the code page", std::string("\xFF\xFE\x16\x04", 4), {"?"}},
    };
    // When an empty line ends the header, it is kept as the last element and nothing after it is
    // returned.
    for (const auto& c : cases)
        EXPECT_EQ(MessageHeaderLines(c.bytes), c.lines) << c.name;
}
