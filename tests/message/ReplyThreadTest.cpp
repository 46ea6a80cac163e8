#include "message/ReplyThread.h"
#include "core/CodePage.h"
#include "message/TextLines.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TReplyThread Of(const std::string& header) {
    return ReplyThreadOf(SplitLines(header));
}

} // namespace

TEST(ReplyThread, ReferencesTheAnsweredMessageAndItsAncestors) {
    const struct {
        const char* name;
        std::string header;
        TReplyThread thread;
    } cases[] = {
        {"a first message",
         "Subject: s\r\nMessage-ID: <a@x.example>\r\n\r\n",
         {"<a@x.example>", {"<a@x.example>"}}},
        {"a reply with references",
         "Message-ID: <c@x.example>\r\nReferences: <a@x.example>\r\n <b@x.example>\r\n"
         "In-Reply-To: <b@x.example>\r\n\r\n",
         {"<c@x.example>", {"<a@x.example>", "<b@x.example>", "<c@x.example>"}}},
        {"in-reply-to naming one message stands in for missing references",
         "In-Reply-To: <b@x.example>\r\nMessage-ID: <c@x.example>\r\n",
         {"<c@x.example>", {"<b@x.example>", "<c@x.example>"}}},
        {"in-reply-to naming two messages says nothing of the thread",
         "In-Reply-To: <a@x.example> <b@x.example>\r\nMessage-ID: <c@x.example>\r\n",
         {"<c@x.example>", {"<c@x.example>"}}},
        {"field names in any case, the id folded and with a comment",
         "MESSAGE-ID:\r\n\t<c@x.example> (the id)\r\nreferences:<a@x.example>\r\n",
         {"<c@x.example>", {"<a@x.example>", "<c@x.example>"}}},
        {"no Message-ID: no thread fields", "References: <a@x.example>\r\nSubject: s\r\n", {}},
        {"a Message-ID that is no id", "Message-ID: \r\n", {}},
        {"fields of the body are not read",
         "Subject: s\r\n\r\nMessage-ID: <body@x.example>\r\n",
         {}},
        {"an id left open ends at its line",
         "Message-ID: <c@x.example\r\n>Bcc: all@x.example\r\n",
         {"<c@x.example>", {"<c@x.example>"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Of(c.header), c.thread) << c.name;
}

TEST(ReplyThread, PassesOverIdsThatCannotBeWrittenSafely) {
    // Ids with a NUL, eight-bit bytes or over 900 bytes are dropped; the
    // well-formed ones around them stay.
    const std::string huge = "<" + std::string(901, 'h') + "@x.example>";
    const TReplyThread t = Of("Message-ID: <c@x.example>\r\nReferences: <a@x.example> <b\xE9@x> " +
                              huge + " <d@x.example>\r\n");
    EXPECT_EQ(t.References,
              (std::vector<std::string>{"<a@x.example>", "<d@x.example>", "<c@x.example>"}));
    EXPECT_EQ(Of("Message-ID: <\xC3\xA9@x.example>\r\n"), TReplyThread{});
    EXPECT_EQ(Of("Message-ID: <" + std::string(901, 'h') + ">\r\n"), TReplyThread{});
    EXPECT_EQ(Of(std::string("Message-ID: <c@x.example>\0junk\r\n", 33)).InReplyTo,
              "<c@x.example>");
}

TEST(ReplyThread, KeepsTheThreadStartAndTheNearestAncestorsOfALongThread) {
    std::string refs = "References:";
    for (int i = 1; i <= 500; ++i)
        refs += " <m" + std::to_string(i) + "@x.example>";
    const TReplyThread t = Of("Message-ID: <last@x.example>\r\n" + refs + "\r\n");
    ASSERT_EQ(t.References.size(), MaxReferences);
    EXPECT_EQ(t.References.front(), "<m1@x.example>");
    EXPECT_EQ(t.References[1], "<m483@x.example>");
    EXPECT_EQ(t.References[MaxReferences - 2], "<m500@x.example>");
    EXPECT_EQ(t.References.back(), "<last@x.example>");
}

TEST(ReplyThread, ReadsTheHeaderOfAMessageFile) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        WriteFileBytes(dir / name, bytes);
        return Utf8ToWide((dir / name).string());
    };
    const TReplyThread expected{"<c@x.example>", {"<a@x.example>", "<c@x.example>"}};
    const std::string fields = "Message-ID: <c@x.example>\r\nReferences: <a@x.example>\r\n";
    // A header filling the first piece read, its last line end the piece's
    // last two bytes, so that the empty line's CR ends the piece and its LF
    // begins the next; a body that names another id.
    std::string header = "Subject: s\r\n";
    while (header.size() < 64 * 1024 - 200)
        header += "X-Filler: " + std::string(60, 'f') + "\r\n";
    header += fields + "X-Pad: ";
    header += std::string(64 * 1024 - 3 - header.size(), 'p');
    const std::string big =
        header + "\r\n\r\nMessage-ID: <body@x.example>\r\n" + std::string(1 << 20, 'b') + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        TReplyThread thread;
    } cases[] = {
        {"a small message", fields + "\r\nbody\r\n", expected},
        {"a header across pieces", big, expected},
        {"a header without a body", fields, expected},
        {"a message stored with a UTF-16 mark",
         std::string("\xFF\xFE", 2) +
             [&] {
                 std::string wide;
                 for (char c : fields + "\r\nbody\r\n") {
                     wide += c;
                     wide += '\0';
                 }
                 return wide;
             }(),
         expected},
        {"an empty file", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyThreadOfFile(write("m.msg", c.bytes)), c.thread) << c.name;
    EXPECT_EQ(ReplyThreadOfFile(dir.wide() + u"/missing.msg"), TReplyThread{});
}
