/*
 * Checks that messages written by SaveToString read back as what was loaded, and that
 * AddRelatedFilePart turns any message into a multipart/related one that keeps its old content.
 * Each test loads text, may add a file, saves, and loads the saved text into a second
 * TMimeMessage. The parts are then compared field by field. Other cases check that added values
 * cannot start header lines of their own and that damaged input still yields a container that
 * reads back.
 */
#include "core/CodePage.h"
#include "message/MimeMessage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixtures the rewrite tests loop over, each read from the source tree as raw bytes.
const char* const RewritableFixtures[] = {
    "mime-plain",
    "mime-8bit-headers",
    "mime-base64-html",
    "mime-no-headers",
    "mime-alternative",
    "mime-mixed",
    "mime-related",
    "mime-nested",
    "mime-names",
    "mime-unclosed",
    "mime-truncated",
    "mime-bad-base64",
    "mime-single-attachment",
    "mime-cut-in-header",
};

std::string FixtureBytes(const std::string& name) {
    return ReadFileBytes(SourcePath("tests/fixtures/messages/" + name + ".eml"));
}

// The count 25 covers the whole literal, so the NUL and 0xff bytes at the end stay in the content.
const std::string Picture("\x89PNG\r\n\x1a\n-picture-bytes-\0\xff", 25);

// Everything a reader of the part relies on, compared at once.
void ExpectSamePart(const TMimePart& got, const TMimePart& want, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(got.Kind, want.Kind);
    EXPECT_EQ(got.ParentPart, want.ParentPart);
    EXPECT_EQ(got.ContentType, want.ContentType);
    EXPECT_EQ(got.CharSet, want.CharSet);
    EXPECT_EQ(got.Lines, want.Lines);
    EXPECT_EQ(got.Content, want.Content);
    EXPECT_EQ(U8(got.FileName), U8(want.FileName));
    EXPECT_EQ(U8(got.Name), U8(want.Name));
    EXPECT_EQ(got.ContentID, want.ContentID);
    EXPECT_EQ(got.ContentLocation, want.ContentLocation);
    EXPECT_EQ(got.DispositionType, want.DispositionType);
}

// Fails when any LF is not directly after a CR, including an LF at index 0. ASSERT returns from
// this helper only, so the calling test goes on with its other checks.
void ExpectOnlyCrLf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
}

} // namespace

// Compares the reload with the first load rather than with fixture expectations, so it holds for
// damaged fixtures too: whatever was read must survive a write.
TEST(MimeMessageWrite, UnchangedMessageReadsBackTheSame) {
    ScopedCodePage cp("windows-1251");
    for (const char* name : RewritableFixtures) {
        if (std::string(name) == "mime-unclosed")
            continue; // see UnterminatedMultipartKeepsItsTexts
        SCOPED_TRACE(name);
        TMimeMessage before;
        before.LoadFromString(FixtureBytes(name));
        const std::string saved = before.SaveToString();
        ExpectOnlyCrLf(saved);
        TMimeMessage after;
        after.LoadFromString(saved);
        EXPECT_EQ(after.ContentType(), before.ContentType());
        EXPECT_EQ(after.CharSet(), before.CharSet());
        EXPECT_EQ(after.Body(), before.Body());
        ASSERT_EQ(after.Parts().size(), before.Parts().size());
        for (std::size_t i = 0; i < before.Parts().size(); ++i)
            ExpectSamePart(after.Parts()[i], before.Parts()[i], "part " + std::to_string(i));
    }
}

// Builds the expected parts from the loaded message before the change. Worked case for
// mime-nested: its old container becomes part 0, and its part 1 (parent 0) becomes part 2 (parent
// 1). Its top-level parts, once parent -1, now name part 0, and the picture comes last.
TEST(MimeMessageWrite, AddedRelatedFileKeepsEverythingElse) {
    ScopedCodePage cp("windows-1251");
    const std::string fileName = "a.png";
    const std::string contentId = "<http://example.com/img/a.png?size=2&x=1>";
    for (const char* name : RewritableFixtures) {
        SCOPED_TRACE(name);
        TMimeMessage before;
        before.LoadFromString(FixtureBytes(name));

        // What the message held, as the parts it must keep after the change.
        std::vector<TMimePart> expected;
        // A related message gets the file added to its own parts, which stay unchanged.
        if (before.ContentType() == "multipart/related") {
            expected = before.Parts();
        } else if (before.Parts().empty()) {
            TMimePart body;
            body.Kind = TMimePartKind::Text;
            body.ContentType = before.ContentType();
            body.CharSet = before.CharSet();
            body.Lines = before.Body();
            expected.push_back(body);
        } else if (before.ContentType().rfind("multipart/", 0) != 0) {
            expected = before.Parts(); // a message that is one file
        } else {
            TMimePart container;
            container.Kind = TMimePartKind::Multipart;
            container.ContentType = before.ContentType();
            expected.push_back(container);
            // p is taken by value, so shifting ParentPart leaves the parts of before untouched.
            for (TMimePart p : before.Parts()) {
                p.ParentPart += 1;
                expected.push_back(p);
            }
        }
        // The added part is expected as an attachment whose file name and name both come from
        // fileName through AnsiToWide.
        TMimePart added;
        added.Kind = TMimePartKind::File;
        added.ContentType = "image/png";
        added.Content = Picture;
        added.FileName = AnsiToWide(fileName);
        added.Name = AnsiToWide(fileName);
        added.ContentID = contentId;
        added.DispositionType = "attachment";
        expected.push_back(added);

        before.AddRelatedFilePart(Picture, fileName, contentId, "image/png");
        const std::string saved = before.SaveToString();
        ExpectOnlyCrLf(saved);

        TMimeMessage after;
        after.LoadFromString(saved);
        // The same checks run on the changed message and on its reread copy, so the in-memory
        // structure and the written bytes must agree. The message-level charset and body are
        // expected to be empty in both.
        for (const TMimeMessage* m : {&before, &after}) {
            const bool reread = m == &after;
            SCOPED_TRACE(reread ? "read from the written bytes" : "right after the change");
            EXPECT_EQ(m->ContentType(), "multipart/related");
            EXPECT_EQ(m->CharSet(), "");
            EXPECT_TRUE(m->Body().empty());
            ASSERT_EQ(m->Parts().size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ExpectSamePart(m->Parts()[i], expected[i], "part " + std::to_string(i));
        }
    }
}

TEST(MimeMessageWrite, UnterminatedMultipartKeepsItsTexts) {
    TMimeMessage before;
    before.LoadFromString(FixtureBytes("mime-unclosed"));
    const std::string saved = before.SaveToString();
    TMimeMessage after;
    after.LoadFromString(saved);
    ASSERT_EQ(after.Parts().size(), 2u);
    EXPECT_EQ(after.Parts()[0].Lines, before.Parts()[0].Lines);
    // The writer ends the unterminated container with one more line end,
    // which the last text keeps as an empty line.
    std::vector<std::string> lastLines = before.Parts()[1].Lines;
    lastLines.push_back("");
    EXPECT_EQ(after.Parts()[1].Lines, lastLines);
}

// The text before the first part holds a line that only a NUL keeps from
// being the closing boundary; the writer drops the NUL.
TEST(MimeMessageWrite, ABoundaryLineInThePrologueDoesNotEndTheWrittenContainer) {
    using namespace std::string_literals;
    // The s suffix builds a std::string from the literal's full length, so the \0 and the text
    // after it are kept.
    const std::string bytes = "From: a\r\nContent-Type: multipart/related; boundary=rel\r\n\r\n"
                              "before\r\n--rel--\r\0\r\n"
                              "--rel\r\nContent-Type: text/plain\r\n\r\nhi\r\n--rel--\r\n"s;
    TMimeMessage m;
    m.LoadFromString(bytes);
    // The part count shows that the prologue line did not end the container on loading.
    ASSERT_EQ(m.Parts().size(), 1u);
    m.AddRelatedFilePart("GIF89a", "a.gif", "<http://x/a.gif>", "image/gif");
    TMimeMessage back;
    back.LoadFromString(m.SaveToString());
    EXPECT_EQ(back.ContentType(), "multipart/related");
    ASSERT_EQ(back.Parts().size(), 2u);
    EXPECT_EQ(back.Parts()[0].Lines, m.Parts()[0].Lines);
    EXPECT_EQ(back.Parts()[1].ContentID, "<http://x/a.gif>");
}

// Worked counts: mime-alternative has two texts. The first add makes the old container part 0, the
// texts parts 1 and 2, and file one part 3. The second add, on the reread message, appends file
// two as part 4 in the same container instead of wrapping again.
TEST(MimeMessageWrite, SecondFileJoinsTheSameRelatedContainer) {
    TMimeMessage m;
    m.LoadFromString(FixtureBytes("mime-alternative"));
    m.AddRelatedFilePart("one", "1.gif", "<http://x/1.gif>", "image/gif");
    TMimeMessage again;
    again.LoadFromString(m.SaveToString());
    again.AddRelatedFilePart("two", "2.gif", "<http://x/2.gif>", "image/gif");
    TMimeMessage last;
    last.LoadFromString(again.SaveToString());
    ASSERT_EQ(last.Parts().size(), 5u);
    EXPECT_EQ(last.Parts()[0].ContentType, "multipart/alternative");
    EXPECT_EQ(last.Parts()[3].Content, "one");
    EXPECT_EQ(last.Parts()[3].ParentPart, -1);
    EXPECT_EQ(last.Parts()[4].Content, "two");
    EXPECT_EQ(last.Parts()[4].ContentID, "<http://x/2.gif>");
    EXPECT_EQ(last.Parts()[4].ParentPart, -1);
}

// With nothing loaded, the added file alone makes a related message of one part.
TEST(MimeMessageWrite, FileOnAnEmptyMessage) {
    TMimeMessage m;
    m.AddRelatedFilePart("bytes", "x.gif", "<id>", "image/gif");
    TMimeMessage back;
    back.LoadFromString(m.SaveToString());
    EXPECT_EQ(back.ContentType(), "multipart/related");
    ASSERT_EQ(back.Parts().size(), 1u);
    EXPECT_EQ(back.Parts()[0].Content, "bytes");
    EXPECT_EQ(back.Parts()[0].ContentID, "<id>");
}

// Per the cases, the type is lowercased. A type without a subtype, with parameters or with CR LF
// becomes application/octet-stream. CR and LF are removed from the file name and the content ID,
// and empty names and IDs stay empty. A Cyrillic name given in code-page bytes must read back as
// the same wide text.
TEST(MimeMessageWrite, ValuesOfTheAddedPart) {
    ScopedCodePage cp("windows-1251");
    std::string cyrillic;
    ASSERT_TRUE(WideToCharset(u"Рисунок 1.png", "windows-1251", cyrillic));
    struct Case {
        std::string fileName, contentId, contentType;
        std::string wantFileName, wantContentId, wantContentType;
    } cases[] = {
        {"plain.jpg", "<a@b>", "image/jpeg", "plain.jpg", "<a@b>", "image/jpeg"},
        {cyrillic, "<x>", "image/png", cyrillic, "<x>", "image/png"},
        {"UPPER.ICO", "<x>", "IMAGE/X-ICON", "UPPER.ICO", "<x>", "image/x-icon"},
        {"", "<x>", "image/gif", "", "<x>", "image/gif"},
        {"x.bin", "", "no-slash", "x.bin", "", "application/octet-stream"},
        {"x.bin", "<x>", "image/", "x.bin", "<x>", "application/octet-stream"},
        {"x.bin", "<x>", "image/png; name=evil", "x.bin", "<x>", "application/octet-stream"},
        // Received text must never start a header line of its own.
        {"a\r\nX-Injected: 1.png", "<a\r\nX-Injected: 2>", "image/png\r\nX-Injected: 3",
         "aX-Injected: 1.png", "<aX-Injected: 2>", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantFileName + " | " + c.contentType);
        TMimeMessage m;
        m.LoadFromString(FixtureBytes("mime-plain"));
        m.AddRelatedFilePart("data", c.fileName, c.contentId, c.contentType);
        const std::string saved = m.SaveToString();
        // A header started by injected text would show as a line beginning with X-Injected.
        EXPECT_EQ(saved.find("\nX-Injected"), std::string::npos);
        TMimeMessage back;
        back.LoadFromString(saved);
        ASSERT_EQ(back.Parts().size(), 2u);
        const TMimePart& p = back.Parts()[1];
        EXPECT_EQ(p.Content, "data");
        EXPECT_EQ(U8(p.FileName), U8(AnsiToWide(c.wantFileName)));
        EXPECT_EQ(p.ContentID, c.wantContentId);
        EXPECT_EQ(p.ContentType, c.wantContentType);
        EXPECT_EQ(p.DispositionType, "attachment");
    }
}

// Each damaged input gets a file added and is written. The output must hold a multipart/related
// Content-Type line after an earlier line, must not contain the text (null), and must read back
// with the added part last.
TEST(MimeMessageWrite, DamagedMessagesAreWrittenReadably) {
    using namespace std::string_literals;
    // Cases with a NUL use the s suffix; a literal built without a length would end the
    // std::string at the NUL.
    struct Case {
        const char* what;
        std::string message;
    } cases[] = {
        {"cut at the end", "From: a@b\r\nSubject: cut here"},
        {"NUL inside", "From: a@b\r\nMIME-Version: 1.0\0junk\r\nSubject: s\r\n\r\nbody\r\n"s},
        {"NUL in a part header",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
         "text/plain\0x\r\n\r\nhello\r\n--b--\r\n"s},
        {"first of two Content-Type headers cut by a NUL",
         "Subject: s\r\nContent-Type: multipart/rel\0ated; boundary=a\r\nContent-Type: "
         "multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
         "<p>x</p>\r\n--b--\r\n"s},
        {"repeated content headers",
         "Subject: s\r\nContent-Type: multipart/mixed; boundary=a\r\nContent-Type: "
         "multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
         "Content-Disposition: inline\r\nContent-Disposition: attachment; filename=b.txt\r\n"
         "Content-Transfer-Encoding: 7bit\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "aGVsbG8=\r\n--b--\r\n"s},
        {"container without boundary",
         "Subject: s\r\nContent-Type: multipart/related\r\n\r\nno boundary here\r\n"s},
        {"nested container without boundary",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
         "multipart/alternative\r\n\r\ntext\r\n--b--\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMimeMessage m;
        m.LoadFromString(c.message);
        m.AddRelatedFilePart("x", "x.gif", "<x>", "image/gif");
        const std::string saved = m.SaveToString();
        EXPECT_NE(saved.find("\r\nContent-Type: multipart/related"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("(null)"), std::string::npos) << saved;
        TMimeMessage back;
        back.LoadFromString(saved);
        ASSERT_FALSE(back.Parts().empty());
        EXPECT_EQ(back.ContentType(), "multipart/related");
        EXPECT_EQ(back.Parts().back().ContentID, "<x>");
    }
}
