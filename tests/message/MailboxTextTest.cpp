// Addresses on the wire: ASCII as it is, a domain beyond ASCII in its IDNA
// form, a local part beyond ASCII in UTF-8, never the code page; and address
// fields read back as UTF-8 when they are.
#include "message/MailboxText.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// MailboxBytes keeps ASCII addresses byte for byte. It converts the domain after the last "@" to
// its lower-case IDNA form. A local part beyond ASCII, and a label IDNA refuses such as one of 70
// letters, are written as UTF-8.
TEST(MailboxText, MailboxBytesNeverGoThroughTheCodePage) {
    ScopedCodePage cp("windows-1252");
    const std::u16string longLabel(70, u'ж');
    const struct {
        const char* name;
        std::u16string address;
        std::string bytes;
    } cases[] = {
        {"ASCII stays as it is, case and all", u"Ivan@Mail.Example", "Ivan@Mail.Example"},
        {"odd ASCII stays as it is", u"a@b@c", "a@b@c"},
        {"no @", u"nobody", "nobody"},
        {"Cyrillic domain", u"ivan@почта.рф", "ivan@xn--80a1acny.xn--p1ai"},
        {"Latin domain, mapped to lower case", u"x@Bücher.example", "x@xn--bcher-kva.example"},
        {"local part beyond ASCII is UTF-8", u"иван@example.org",
         "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@example.org"},
        {"both", u"ж@почта.рф", "\xD0\xB6@xn--80a1acny.xn--p1ai"},
        {"the domain is after the last @", u"a@b@münchen.de", "a@b@xn--mnchen-3ya.de"},
        {"a label IDNA refuses (too long) stays UTF-8", u"x@" + longLabel + u".рф",
         "x@" + WideToUtf8(longLabel) + ".\xD1\x80\xD1\x84"},
        {"a letter the code page lacks is no \"?\"", u"€@x.example", "\xE2\x82\xAC@x.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailboxBytes(c.address), c.bytes) << c.name;
}

// Bytes read as UTF-8 only when they are well-formed UTF-8. Overlong forms, encoded surrogates and
// a sequence cut short go through the code page byte by byte, as the windows-1251 results show.
TEST(MailboxText, AddressFieldsAreUtf8WhenTheyAre) {
    ScopedCodePage cp("windows-1251");
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"ASCII", "Anna <anna@example.org>", u"Anna <anna@example.org>"},
        {"UTF-8 (RFC 6532)", "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 <\xD0\xB0@x.example>",
         u"Анна <а@x.example>"},
        {"windows-1251, not UTF-8", "\xC0\xED\xED\xE0 <a@x.example>", u"Анна <a@x.example>"},
        {"overlong UTF-8 is the code page", "\xC0\xAF", u"А\u0407"},
        {"a surrogate in UTF-8 is the code page", "\xED\xA0\x80", u"н\u00A0\u0402"},
        {"cut short is the code page", "a\xD0", u"aР"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressFieldToWide(c.bytes), c.text) << c.name;
}
