/*
 * Loads stored message files and in-memory text into TMimeMessage, then compares what it reads
 * with tables of expected values. A message is read as its own content type, charset and body
 * lines, plus a flat list of parts in file order. Each part names its enclosing multipart part by
 * index, or -1 for the message itself. Text parts keep their lines in the bytes of their own
 * charset, and other parts keep their decoded bytes in Content. Further tests cover repeated
 * headers, a nesting limit, failed loads and Clear, index lookup and loading of every truncated
 * prefix.
 */
#include "message/MimeMessage.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = TMimePartKind;

// Expected values for one part. The defaults describe a top-level file part with no names, ID,
// location or disposition, and each row sets only the fields that differ.
struct ExpectedPart {
    Kind kind = Kind::File;
    // Index in the parts list of the enclosing multipart part; -1 is the message itself, and in
    // every row any other value is smaller than the part's own index.
    int parent = -1;
    std::string type;
    std::string charset;
    // Lines of a text part without their line ends, held as raw bytes of the part's charset.
    std::vector<std::string> lines;
    // Bytes of a file part after its transfer encoding is undone.
    std::string content;
    bool contentIsPrefix = false; // damaged data: only what precedes the damage is fixed
    std::u16string fileName;
    std::u16string name;
    std::string contentId;
    std::string location;
    std::string disposition;
};

// Expected reading of one fixture: the message's type, charset and body lines, then its parts in
// order. In these rows, multipart messages have an empty body.
struct FixtureCase {
    std::string file;
    std::string contentType;
    std::string charset;
    std::vector<std::string> body;
    std::vector<ExpectedPart> parts;
};

// Turns UTF-16 text into windows-1251 bytes, so expected lines can be compared byte for byte with
// lines kept in that charset. A failed conversion fails the test but still returns out.
std::string Cp1251(const std::u16string& text) {
    std::string out;
    EXPECT_TRUE(WideToCharset(text, "windows-1251", out));
    return out;
}

// The same conversion for koi8-r.
std::string Koi8(const std::u16string& text) {
    std::string out;
    EXPECT_TRUE(WideToCharset(text, "koi8-r", out));
    return out;
}

// Bytes 0, 1, 2 and so on, wrapping after 255; Bytes(201) gives the 201 values 0 to 200.
std::string Bytes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>(i % 256));
    return out;
}

const std::string Pdf = "%PDF-1.4\n% fake document\n1 0 obj << >> endobj\n%%EOF\n";
// Built with an explicit length so the embedded NUL bytes stay in the string instead of ending it;
// Jpeg and Zip below are built the same way.
const std::string Gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
                      "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                      "D\x01\x00;",
                      43);
const std::string
    Jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9", 22);
const std::string Zip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
const std::string PngStart("\x89PNG\r\n\x1a\n", 8);

// Worked reading of mime-nested: part 0 is a multipart/related in the message, and part 1 is a
// multipart/alternative inside part 0. Parts 2 and 3 are its two texts with parent 1, part 4 is an
// image back in part 0, and parts 5 and 6 are files directly in the message. A non-multipart
// message keeps boundary-like text as ordinary body lines, as mime-broken-boundary shows.
std::vector<FixtureCase> Cases() {
    return {
        {"mime-plain",
         "text/plain",
         "windows-1251",
         {Cp1251(u"Привет, мир!"), "Second line ", "soft wrapped line that goes on"},
         {}},
        {"mime-8bit-headers", "text/plain", "windows-1251", {Cp1251(u"Текст письма")}, {}},
        {"mime-base64-html",
         "text/html",
         "KOI8-R",
         {"<html><body>", "<p>" + Koi8(u"Здравствуйте!") + "</p>", "</body></html>"},
         {}},
        {"mime-no-headers", "text/plain", "", {"just some text", "without any header"}, {}},
        {"mime-alternative",
         "multipart/alternative",
         "",
         {},
         {
             {.kind = Kind::Text,
              .type = "text/plain",
              .charset = "utf-8",
              .lines = {"Hello, Gr\xc3\xbc\xc3\x9f"
                        "e!",
                        "Second line"}},
             {.kind = Kind::Text,
              .type = "text/html",
              .charset = "UTF-8",
              .lines = {"<html><body><p>Hello, <b>Gr\xc3\xbc\xc3\x9f"
                        "e</b>!</p></body></html>"}},
         }},
        {"mime-mixed",
         "multipart/mixed",
         "",
         {},
         {
             {.kind = Kind::Text,
              .type = "text/plain",
              .charset = "us-ascii",
              .lines = {"See the files."}},
             {.type = "application/pdf",
              .content = Pdf,
              .fileName = u"report.pdf",
              .name = u"report.pdf",
              .disposition = "attachment"},
             {.type = "text/plain",
              .content = "first note\r\nsecond = note\r\n",
              .fileName = u"notes.txt",
              .disposition = "attachment"},
             {.type = "image/png",
              .content = PngStart,
              .contentIsPrefix = true,
              .fileName = u"inline.png",
              .disposition = "inline"},
             {.type = "text/calendar", .content = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"},
         }},
        {"mime-related",
         "multipart/related",
         "",
         {},
         {
             {.kind = Kind::Text,
              .type = "text/html",
              .charset = "us-ascii",
              .lines = {"<html><body><img src=\"cid:logo@example.ru\"><img "
                        "src=\"http://example.com/a.gif\"></body></html>"}},
             {.type = "image/png",
              .content = PngStart,
              .contentIsPrefix = true,
              .contentId = "<logo@example.ru>"},
             {.type = "image/gif", .content = Gif, .location = "http://example.com/a.gif"},
         }},
        {"mime-nested",
         "multipart/mixed",
         "",
         {},
         {
             {.kind = Kind::Multipart, .parent = -1, .type = "multipart/related"},
             {.kind = Kind::Multipart, .parent = 0, .type = "multipart/alternative"},
             {.kind = Kind::Text,
              .parent = 1,
              .type = "text/plain",
              .charset = "iso-8859-1",
              .lines = {"caf\xe9 plain"}},
             {.kind = Kind::Text,
              .parent = 1,
              .type = "text/html",
              .charset = "iso-8859-1",
              .lines = {"<p>caf\xe9 <img src=\"cid:pic1\"></p>"}},
             {.parent = 0,
              .type = "image/jpeg",
              .content = Jpeg,
              .fileName = u"pic.jpg",
              .name = u"pic.jpg",
              .contentId = "<pic1>",
              .disposition = "inline"},
             {.type = "application/zip",
              .content = Zip,
              .fileName = u"data.zip",
              .name = u"data.zip",
              .disposition = "attachment"},
             {.type = "message/rfc822",
              .content = "From: carol@example.net\r\nSubject: forwarded inner\r\n",
              .contentIsPrefix = true,
              .fileName = u"fwd.eml",
              .name = u"fwd.eml",
              .disposition = "attachment"},
         }},
        {"mime-names",
         "multipart/mixed",
         "",
         {},
         {
             {.type = "application/msword",
              .content = "file 0\n",
              .fileName = u"Отчет.doc",
              .name = u"Отчет.doc",
              .disposition = "attachment"},
             {.type = "application/octet-stream",
              .content = "file 1\n",
              .fileName = u"Список.txt",
              .name = u"Список.txt",
              .disposition = "attachment"},
             {.type = "application/pdf",
              .content = "file 2\n",
              .fileName = u"При.pdf",
              .name = u"При.pdf",
              .disposition = "attachment"},
             {.type = "text/plain",
              .content = "file 3\n",
              .fileName = u"テスト.txt",
              .name = u"テスト.txt",
              .disposition = "attachment"},
             {.type = "application/octet-stream",
              .content = "file 4\n",
              .fileName = u"Длинный.txt",
              .disposition = "attachment"},
             {.type = "application/octet-stream",
              .content = "file 5\n",
              .fileName = u"Сырой.txt",
              .disposition = "attachment"},
             {.type = "application/octet-stream",
              .content = "file 6\n",
              .fileName = u"Две части.txt",
              .disposition = "attachment"},
         }},
        {"mime-single-attachment",
         "application/pdf",
         "",
         {},
         {{.type = "application/pdf",
           .content = Pdf,
           .fileName = u"only.pdf",
           .disposition = "attachment"}}},
        // Damaged messages give what can be read.
        {"mime-broken-boundary",
         "text/plain",
         "",
         {"--written", "Content-Type: text/plain", "", "The sender wrote another boundary.",
          "--written--"},
         {}},
        {"mime-unclosed",
         "multipart/alternative",
         "",
         {},
         {
             {.kind = Kind::Text,
              .type = "text/plain",
              .charset = "us-ascii",
              .lines = {"plain version"}},
             {.kind = Kind::Text,
              .type = "text/html",
              .charset = "us-ascii",
              .lines = {"<p>html version</p>"}},
         }},
        {"mime-truncated",
         "multipart/mixed",
         "",
         {},
         {
             {.kind = Kind::Text,
              .type = "text/plain",
              .charset = "us-ascii",
              .lines = {"Body before the cut."}},
             {.type = "application/octet-stream",
              .content = Bytes(201),
              .fileName = u"big.bin",
              .disposition = "attachment"},
         }},
        // Cut inside the header: the type it names is a file of unknown kind.
        {"mime-cut-in-header", "text/pl", "", {}, {{.type = "text/pl"}}},
        {"mime-bad-base64",
         "multipart/mixed",
         "",
         {},
         {
             {.type = "application/octet-stream",
              .content = "ABCDEF",
              .contentIsPrefix = true,
              .fileName = u"bad.bin",
              .disposition = "attachment"},
             {.kind = Kind::Text, .type = "text/plain", .lines = {"broken =ZZ escape and "}},
         }},
    };
}

// Compares every field of one part. With contentIsPrefix, only the first content.size() bytes must
// match and the rest of got.Content is ignored.
void ExpectPart(const TMimePart& got, const ExpectedPart& want, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(got.Kind, want.kind);
    EXPECT_EQ(got.ParentPart, want.parent);
    EXPECT_EQ(got.ContentType, want.type);
    EXPECT_EQ(got.CharSet, want.charset);
    EXPECT_EQ(got.Lines, want.lines);
    if (want.contentIsPrefix)
        EXPECT_EQ(got.Content.substr(0, want.content.size()), want.content);
    else
        EXPECT_EQ(got.Content, want.content);
    EXPECT_EQ(U8(got.FileName), U8(want.fileName));
    EXPECT_EQ(U8(got.Name), U8(want.name));
    EXPECT_EQ(got.ContentID, want.contentId);
    EXPECT_EQ(got.ContentLocation, want.location);
    EXPECT_EQ(got.DispositionType, want.disposition);
}

// Fixtures live under tests/fixtures/messages in the source tree; the path is returned as UTF-16
// for LoadFromFile.
std::u16string FixturePath(const std::string& name) {
    return Utf8ToWide(SourcePath("tests/fixtures/messages/" + name + ".eml").string());
}

} // namespace

// Runs under the windows-1251 code page. Part counts are asserted before the inner loop, so
// indexing both vectors with the same i never goes past either end.
TEST(MimeMessage, ReadsFixtures) {
    ScopedCodePage cp("windows-1251");
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.file);
        TMimeMessage m;
        // ASSERT ends this test, so one unreadable fixture also stops every fixture after it.
        ASSERT_TRUE(m.LoadFromFile(FixturePath(c.file)));
        EXPECT_EQ(m.ContentType(), c.contentType);
        EXPECT_EQ(m.CharSet(), c.charset);
        EXPECT_EQ(m.Body(), c.body);
        ASSERT_EQ(m.Parts().size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            ExpectPart(m.Parts()[i], c.parts[i], "part " + std::to_string(i));
    }
}

// Two of each content header are given. The second Content-Type sets boundary b, the only boundary
// the body uses. The second Content-Disposition makes the part an attachment named b.txt. The
// second transfer encoding, base64, is what yields hello.
TEST(MimeMessage, RepeatedContentHeadersReadAsTheLastOne) {
    TMimeMessage m;
    m.LoadFromString("Subject: s\r\nContent-Type: multipart/mixed; boundary=a\r\nContent-Type: "
                     "multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
                     "Content-Disposition: inline\r\nContent-Disposition: attachment; "
                     "filename=b.txt\r\nContent-Transfer-Encoding: 7bit\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--b--\r\n");
    EXPECT_EQ(m.ContentType(), "multipart/mixed");
    ASSERT_EQ(m.Parts().size(), 1u);
    EXPECT_EQ(m.Parts()[0].Kind, TMimePartKind::File);
    EXPECT_EQ(m.Parts()[0].DispositionType, "attachment");
    EXPECT_EQ(m.Parts()[0].FileName, u"b.txt");
    EXPECT_EQ(m.Parts()[0].Content, "hello");
}

// A repeated disposition is written again from its parameters; a parameter
// name of 8-bit bytes once sent the header writer into an endless loop.
TEST(MimeMessage, RepeatedDispositionWithAnEightBitParameterNameIsWrittenWithoutIt) {
    const std::string name = "fila" + std::string(32, '\xff') + "me";
    TMimeMessage m;
    m.LoadFromString("Subject: s\r\nContent-Type: text/plain\r\nContent-Disposition: inline\r\n"
                     "Content-Disposition: attachment; filename=b.txt; " +
                     name + "=\"=?ki8-r?B?dQuj?=\"\r\n\r\nhello\r\n");
    // The second Content-Disposition, which carries the 8-bit name, is the one in effect, as in
    // the test above.
    const std::string written = m.SaveToString();
    EXPECT_EQ(written.find(name), std::string::npos);
    EXPECT_NE(written.find("filename=b.txt"), std::string::npos);
    TMimeMessage back;
    back.LoadFromString(written);
    EXPECT_EQ(back.ContentType(), "text/plain");
}

// Expects exactly 64 parts, each a multipart inside the one before it: part i has parent i - 1,
// and part 0 has -1.
TEST(MimeMessage, DeepNestingIsWalkedToABoundedDepth) {
    TMimeMessage m;
    ASSERT_TRUE(m.LoadFromFile(FixturePath("mime-deep")));
    EXPECT_EQ(m.ContentType(), "multipart/mixed");
    ASSERT_EQ(m.Parts().size(), 64u);
    for (std::size_t i = 0; i < m.Parts().size(); ++i) {
        EXPECT_EQ(m.Parts()[i].Kind, TMimePartKind::Multipart) << i;
        EXPECT_EQ(m.Parts()[i].ParentPart, static_cast<int>(i) - 1) << i;
    }
}

// Checks that a failed load, of a missing file or of a directory, and Clear each leave the same
// empty state. Round 0 inspects the message after the failed directory load, and round 1 inspects
// it after Clear. The fixture is loaded again in between so Clear has parts to drop.
TEST(MimeMessage, MissingFileAndClearLeaveAnEmptyMessage) {
    TMimeMessage m;
    ASSERT_TRUE(m.LoadFromFile(FixturePath("mime-mixed")));
    ASSERT_FALSE(m.Parts().empty());
    EXPECT_FALSE(m.LoadFromFile(FixturePath("no-such-message")));
    EXPECT_TRUE(m.Parts().empty());
    ASSERT_TRUE(m.LoadFromFile(FixturePath("mime-mixed")));
    EXPECT_FALSE(m.LoadFromFile(Utf8ToWide(SourcePath("tests/fixtures/messages").string())));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m.ContentType(), "");
        EXPECT_EQ(m.CharSet(), "");
        EXPECT_TRUE(m.Body().empty());
        EXPECT_TRUE(m.Parts().empty());
        EXPECT_EQ(m.Part(0), nullptr);
        EXPECT_EQ(m.SaveToString(), "");
        ASSERT_TRUE(m.LoadFromFile(FixturePath("mime-mixed")));
        m.Clear();
    }
}

// mime-mixed has five parts, indexes 0 to 4, so -1, 5 and a very large index all give nullptr.
TEST(MimeMessage, PartByIndex) {
    TMimeMessage m;
    ASSERT_TRUE(m.LoadFromFile(FixturePath("mime-mixed")));
    struct Case {
        int index;
        const char* type; // nullptr: no part
    } cases[] = {{-1, nullptr},        {0, "text/plain"}, {1, "application/pdf"},
                 {4, "text/calendar"}, {5, nullptr},      {1 << 30, nullptr}};
    for (const auto& c : cases) {
        const TMimePart* p = m.Part(c.index);
        if (!c.type) {
            EXPECT_EQ(p, nullptr) << c.index;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.index;
        EXPECT_EQ(p->ContentType, c.type) << c.index;
    }
}

// Loads every prefix of two fixtures, from empty to whole, and checks each part's parent. ASSERT
// stops the test at the first bad prefix, and the message names the fixture, the cut length and
// the part.
TEST(MimeMessage, EveryCutOfAFixtureLoadsWithConsistentParents) {
    // A message cut anywhere (a dropped connection while fetching) still
    // loads; parents always name an earlier container.
    const char* names[] = {"mime-nested", "mime-names"};
    for (const char* name : names) {
        const std::string bytes =
            ReadFileBytes(SourcePath(std::string("tests/fixtures/messages/") + name + ".eml"));
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            TMimeMessage m;
            // substr on a string_view takes each prefix without copying the bytes.
            m.LoadFromString(std::string_view(bytes).substr(0, cut));
            const auto& parts = m.Parts();
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const int parent = parts[i].ParentPart;
                ASSERT_TRUE(parent == -1 || (parent < static_cast<int>(i) &&
                                             parts[parent].Kind == TMimePartKind::Multipart))
                    << name << " cut at " << cut << " part " << i;
            }
        }
    }
}
