// Mailbox names in modified UTF-7, both ways.

#include "net/ModifiedUtf7.h"
#include "core/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct TRoundTrip {
    const char* name;
    std::u16string text;
    std::string wire;
};

TEST(ModifiedUtf7, EncodesAndDecodesBothWays) {
    const TRoundTrip cases[] = {
        {"ascii", u"INBOX", "INBOX"},
        {"ampersand", u"Tom & Jerry", "Tom &- Jerry"},
        {"umlaut", u"Entw\u00fcrfe", "Entw&APw-rfe"},
        {"rfc_example", u"~peter/mail/\u53f0\u5317/\u65e5\u672c\u8a9e",
         "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {"cyrillic", u"\u041e\u0442\u043f\u0440\u0430\u0432\u043b\u0435\u043d\u043d\u044b\u0435",
         "&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-"},
        {"surrogate_pair", u"x\U0001F600y", "x&2D3eAA-y"},
        {"control_char", u"a\tb", "a&AAk-b"},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeModifiedUtf7(c.text), c.wire) << c.name;
        const auto back = DecodeModifiedUtf7(c.wire);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(*back, c.text) << c.name;
    }
}

TEST(ModifiedUtf7, RefusesWhatIsNotModifiedUtf7) {
    const char* const cases[] = {
        "Entw&APw",     // run never ended
        "a&A-b",        // too few bits for one unit
        "a&APx-b",      // padding bits not zero
        "a&AGE-b",      // encodes printable ASCII
        "a&APw-&APw-b", // two runs side by side
        "a&AP!-b",      // outside the alphabet
        "caf\xc3\xa9",  // 8-bit bytes
        "tab\there",    // control character
    };
    for (const char* c : cases)
        EXPECT_FALSE(DecodeModifiedUtf7(c).has_value()) << c;
}

} // namespace
