#include "message/OutgoingMessage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(OutgoingMessage, EnvelopeAndContent) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        std::string text;
        std::string sender;
        Lines recipients;
        Lines content;
    } cases[] = {
        {"to cc bcc in this order, no Bcc line",
         "From: Me <me@example.org>\r\nBcc: hidden@example.org\r\nTo: You <you@example.org>\r\n"
         "Cc: c1@example.org, C Two <c2@example.org>\r\nSubject: hi\r\n\r\nbody\r\n",
         "me@example.org",
         {"you@example.org", "c1@example.org", "c2@example.org", "hidden@example.org"},
         {"From: Me <me@example.org>", "To: You <you@example.org>",
          "Cc: c1@example.org, C Two <c2@example.org>", "Subject: hi", "", "body"}},
        {"folded Bcc goes whole, folded To is read whole",
         "From: me@example.org\nTo: a@example.org,\n b@example.org\nBCC: x@example.org,\n\t"
         "y@example.org\nSubject: s\n\nline\n",
         "me@example.org",
         {"a@example.org", "b@example.org", "x@example.org", "y@example.org"},
         {"From: me@example.org", "To: a@example.org,", " b@example.org", "Subject: s", "",
          "line"}},
        {"body kept as it is, dots and empty lines too",
         "From: me@example.org\r\nTo: you@example.org\r\n\r\n.dot\r\n\r\n..two\r\nBcc: not a "
         "header\r\n",
         "me@example.org",
         {"you@example.org"},
         {"From: me@example.org", "To: you@example.org", "", ".dot", "", "..two",
          "Bcc: not a header"}},
        {"no empty line: all header",
         "From: me@example.org\r\nTo: you@example.org",
         "me@example.org",
         {"you@example.org"},
         {"From: me@example.org", "To: you@example.org", ""}},
        {"two To headers both count",
         "From: me@example.org\r\nTo: a@example.org\r\nTo: b@example.org\r\n\r\nx",
         "me@example.org",
         {"a@example.org", "b@example.org"},
         {"From: me@example.org", "To: a@example.org", "To: b@example.org", "", "x"}},
        {"names without address are no recipients",
         "From: Nobody\r\nTo: \"Doe, John\" <jd@example.org>, undisclosed-recipients:;\r\n\r\n",
         "",
         {"jd@example.org"},
         {"From: Nobody", "To: \"Doe, John\" <jd@example.org>, undisclosed-recipients:;", ""}},
        {"empty text", "", "", {}, {""}},
    };
    for (const auto& c : cases) {
        const TOutgoingMessage m = ReadOutgoingMessage(c.text);
        EXPECT_EQ(m.sender, c.sender) << c.name;
        EXPECT_EQ(m.recipients, c.recipients) << c.name;
        EXPECT_EQ(m.content, c.content) << c.name;
    }
}

TEST(OutgoingMessage, EightBitTextIsNotReencoded) {
    ScopedCodePage cp("windows-1252");
    const std::string text = "From: J\xf6rg <j@example.org>\r\nTo: t@example.org\r\nSubject: "
                             "gr\xfc\xdf\r\n\r\nK\xe4se \xe2\x82\xac\r\n";
    const TOutgoingMessage m = ReadOutgoingMessage(text);
    EXPECT_EQ(m.content, (Lines{"From: J\xf6rg <j@example.org>", "To: t@example.org",
                                "Subject: gr\xfc\xdf", "", "K\xe4se \xe2\x82\xac"}));
}

} // namespace
