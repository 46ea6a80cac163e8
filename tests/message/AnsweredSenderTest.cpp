// Whom a reply goes to: the answered message's From field taken apart as an
// address list, so that a name holding a comma stays one mailbox.
#include "message/AnsweredSender.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Mailboxes = std::vector<std::pair<std::u16string, std::u16string>>;

// Flattens the parsed list into name and address pairs, so EXPECT_EQ can compare whole lists and
// print them when they differ.
Mailboxes Of(const TMyMsgAddresses& list) {
    Mailboxes out;
    for (const TMyMsgAddress& a : list.Entries)
        out.emplace_back(a.Name, a.Address);
    return out;
}

} // namespace

// The sender was once read back from its display text cut at every comma:
// "Berg, Anna" <anna@example.org> gave two recipients, "Berg" without an
// address and "Anna <anna@example.org>".
TEST(AnsweredSender, QuotedOrEncodedNamesWithCommasAreOneMailbox) {
    // windows-1251 is set because the "8-bit name in the code page" case holds bytes that read as
    // the expected Cyrillic name only under that page.
    ScopedCodePage cp("windows-1251");
    const Mailboxes anna{{u"Berg, Anna", u"anna@example.org"}};
    // Each case gives the header as separate lines. The cases fix these rules: only the last From
    // field before the first empty line counts, and its name matches in any letter case. A line
    // starting with a tab continues the field. A group name adds no mailbox, and an empty group
    // gives none. Quoted and encoded words in a name are decoded. A mailbox whose quoted local
    // part holds a control character is dropped, while the rest of the list stays.
    const struct {
        const char* name;
        std::vector<std::string> header;
        Mailboxes expected;
    } cases[] = {
        {"plain address", {"From: anna@example.org"}, {{u"", u"anna@example.org"}}},
        {"angle address alone", {"From: <anna@example.org>"}, {{u"", u"anna@example.org"}}},
        {"name and address",
         {"From: Anna Berg <anna@example.org>"},
         {{u"Anna Berg", u"anna@example.org"}}},
        {"quoted name with a comma", {"From: \"Berg, Anna\" <anna@example.org>"}, anna},
        {"quoted name with an escaped quote",
         {"From: \"Anna \\\"AB\\\" Berg\" <anna@example.org>"},
         {{u"Anna \"AB\" Berg", u"anna@example.org"}}},
        {"encoded word holding a comma",
         {"From: =?UTF-8?Q?Berg=2C_Anna?= <anna@example.org>"},
         anna},
        {"encoded Cyrillic name",
         {"From: =?UTF-8?B?0JHQtdGA0LMsINCQ0L3QvdCw?= <anna@example.org>"},
         {{u"Берг, Анна", u"anna@example.org"}}},
        {"8-bit name in the code page",
         {"From: \"\xC1\xE5\xF0\xE3, \xC0\xED\xED\xE0\" <anna@example.org>"},
         {{u"Берг, Анна", u"anna@example.org"}}},
        {"8-bit name in UTF-8",
         {"From: \"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0, B.\" <anna@example.org>"},
         {{u"Анна, B.", u"anna@example.org"}}},
        {"group of one", {"From: Team: \"Berg, Anna\" <anna@example.org>;"}, anna},
        {"folded field", {"From: \"Berg, Anna\"", "\t<anna@example.org>"}, anna},
        {"field name in other letter case", {"fROM: \"Berg, Anna\" <anna@example.org>"}, anna},
        {"of two From fields the last",
         {"From: old@example.org", "Subject: s", "From: \"Berg, Anna\" <anna@example.org>"},
         anna},
        {"two mailboxes",
         {"From: \"Berg, Anna\" <anna@example.org>, bob@example.org"},
         {{u"Berg, Anna", u"anna@example.org"}, {u"", u"bob@example.org"}}},
        {"no From field", {"Subject: s", "To: bob@example.org"}, {}},
        {"From after the header ends", {"Subject: s", "", "From: anna@example.org"}, {}},
        {"empty group", {"From: undisclosed-recipients:;"}, {}},
        {"encoded words decoded as the viewer decodes them",
         {"From: =?windows-1251?B?zpg=?= <anna@example.org>"},
         {{u"О\u0098", u"anna@example.org"}}},
        {"two encoded words, and one in quotes",
         {"From: =?UTF-8?Q?Berg=2C?= =?UTF-8?Q?Anna?= <anna@example.org>, "
          "\"=?UTF-8?Q?Bob?=\" <bob@example.org>"},
         {{u"Berg, Anna", u"anna@example.org"}, {u"Bob", u"bob@example.org"}}},
        {"a field holding the private-use mark",
         {"From: \"\xEE\x80\x80 =?UTF-8?Q?Anna?=\" <anna@example.org>"},
         {{u"\uE000 Anna", u"anna@example.org"}}},
        {"a control character in a quoted local part",
         {"From: \"a\x01"
          "b\"@example.org, bob@example.org"},
         {{u"", u"bob@example.org"}}},
    };
    // Each case's lines go through AnsweredSenderOf, and the case name labels any failure.
    for (const auto& c : cases)
        EXPECT_EQ(Of(AnsweredSenderOf(c.header)), c.expected) << c.name;
    // Nor a line break, which header lines never hold but a text may.
    EXPECT_EQ(Of(SenderMailboxes(u"\"a\r\nBcc: x\"@example.org, Anna <anna@example.org>")),
              (Mailboxes{{u"Anna", u"anna@example.org"}}));
}

// Reads the header from a file on disk. A From field folded across CRLF lines gives one mailbox,
// and the From after the blank line belongs to the body and is ignored. "2.msg" is never written,
// so a missing file gives an empty list.
TEST(AnsweredSender, StoredMessageFile) {
    TempDir dir;
    WriteFileBytes(dir / "1.msg", "Subject: s\r\nFrom: \"Berg, Anna\"\r\n <anna@example.org>\r\n"
                                  "\r\nFrom: body@example.org\r\n");
    EXPECT_EQ(Of(AnsweredSenderOfFile(Utf8ToWide((dir / "1.msg").string()))),
              (Mailboxes{{u"Berg, Anna", u"anna@example.org"}}));
    EXPECT_TRUE(Of(AnsweredSenderOfFile(Utf8ToWide((dir / "2.msg").string()))).empty());
}
