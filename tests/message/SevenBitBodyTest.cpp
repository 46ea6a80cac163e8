// Quoted-printable bodies: GMime's encoder as the reply uses it, and the
// send task's fallback for servers without 8BITMIME.
#include "message/SevenBitBody.h"
#include "message/QuotedPrintable.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

// Each case passes a whole vector to QuotedPrintableLines and compares the vector it returns. A
// trailing space or tab is escaped as =20 or =09, because a blank at a line end would otherwise be
// lost. An equals sign becomes =3D so that it is not read as an escape. In the long case, 100
// characters become 75 plus a soft "=" on one line and the other 25 on the next, so no output line
// is longer than 76. No lines in gives no lines out.
TEST(QuotedPrintable, EncodesLineByLine) {
    const struct {
        const char* name;
        Lines in;
        Lines out;
    } cases[] = {
        {"plain text stays", {"Hello,", "", "bye"}, {"Hello,", "", "bye"}},
        {"8-bit bytes and the equals sign",
         {"\xD0\x9F\xD1\x80\xD0\xB8 a=b"},
         {"=D0=9F=D1=80=D0=B8 a=3Db"}},
        {"spaces and tabs before the line end", {"a ", "b\t", " "}, {"a=20", "b=09", "=20"}},
        {"a long line is broken softly",
         {std::string(100, 'x')},
         {std::string(75, 'x') + "=", std::string(25, 'x')}},
        {"no lines", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedPrintableLines(c.in), c.out) << c.name;
}

// MakeBodySevenBit returns whether it rewrote m.content. A case it leaves alone must keep every
// line identical. The cases show the rule: only a text body with an 8-bit byte or a 999-character
// line is rewritten. An existing 8bit field, even one folded over two lines, is removed. The new
// encoding field goes directly before the blank line. A message with 8-bit bytes only in its
// headers, one already in base64, or a multipart one is left unchanged.
TEST(SevenBitBody, EightBitBodiesOfTextMessagesGoQuotedPrintable) {
    const struct {
        const char* name;
        Lines content;
        bool changed;
        Lines after;
    } cases[] = {
        {"the reply's own form",
         {"From: a@x", "Content-Type: text/plain;", "              charset=\"UTF-8\"",
          "MIME-Version: 1.0", "", "\xC3\xA9t\xC3\xA9", "", ""},
         true,
         {"From: a@x", "Content-Type: text/plain;", "              charset=\"UTF-8\"",
          "MIME-Version: 1.0", "Content-Transfer-Encoding: quoted-printable", "", "=C3=A9t=C3=A9",
          "", ""}},
        {"an 8bit field gives way",
         {"Content-Transfer-Encoding:", " 8BIT", "Subject: s", "", "\xE9"},
         true,
         {"Subject: s", "Content-Transfer-Encoding: quoted-printable", "", "=E9"}},
        {"a long 7-bit line", {"Subject: s", "", std::string(999, 'a')}, true, {}},
        {"7-bit text stays", {"Subject: s", "", "plain"}, false, {}},
        {"8-bit header, 7-bit body", {"Subject: \xE9", "", "plain"}, false, {}},
        {"already base64", {"Content-Transfer-Encoding: base64", "", "\xE9"}, false, {}},
        {"not text", {"Content-Type: multipart/mixed; boundary=b", "", "\xE9"}, false, {}},
    };
    for (const auto& c : cases) {
        TOutgoingMessage m;
        m.content = c.content;
        EXPECT_EQ(MakeBodySevenBit(m), c.changed) << c.name;
        if (!c.changed) {
            EXPECT_EQ(m.content, c.content) << c.name;
            continue;
        }
        // An empty "after" means the exact result is not pinned, as in the long 7-bit line case;
        // only the two checks below apply then.
        if (!c.after.empty()) {
            EXPECT_EQ(m.content, c.after) << c.name;
        }
        EXPECT_FALSE(HasEightBitByte(m.content)) << c.name;
        EXPECT_FALSE(HasOverlongLine(m.content)) << c.name;
    }
}
