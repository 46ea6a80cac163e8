#include "message/MimePartName.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Cp1251(const std::u16string& text) {
    std::string out;
    EXPECT_TRUE(WideToCharset(text, "windows-1251", out));
    return out;
}
} // namespace

TEST(MimePartName, FileNameSourcesAndDecoding) {
    ScopedCodePage cp("windows-1251");
    struct Case {
        std::string disposition, contentType, fileName, name;
    } cases[] = {
        {"attachment; filename=a.txt", "text/plain; name=b.txt", "a.txt", "b.txt"},
        {"attachment", "text/plain; name=b.txt", "b.txt", "b.txt"},
        {"", "application/pdf; name=\"c.pdf\"", "c.pdf", "c.pdf"},
        {"inline", "image/png", "", ""},
        {"", "", "", ""},
        // Encoded words are decoded by the program's own decoder.
        {"attachment; filename=\"=?koi8-r?B?8MnT2M3P?=.txt\"", "", Cp1251(u"Письмо.txt"), ""},
        {"attachment; filename=\"=?UTF-8?Q?=D0=9F=D1=80=D0=B8?=.doc\"", "", Cp1251(u"При.doc"), ""},
        {"attachment", "image/gif; name==?windows-1251?B?z+7r5S5naWY=?=", Cp1251(u"Поле.gif"),
         Cp1251(u"Поле.gif")},
        {"attachment; filename=\"=?GB2312?B?xOO6ww==?=.txt\"", "", "=?GB2312?B?xOO6ww==?=.txt", ""},
        // RFC 2231 names are converted from their charset into the code page.
        {"attachment; filename*=UTF-8''%D0%9F%D1%80%D0%B8.pdf", "", Cp1251(u"При.pdf"), ""},
        {"attachment; filename*=koi8-r''%F0%D2%C9.pdf", "", Cp1251(u"При.pdf"), ""},
        {"attachment; filename*=no-such-charset''%C1.bin", "", "\xC1.bin", ""},
        {"attachment; filename*=''%C1.bin", "", "\xC1.bin", ""},
        // Raw 8-bit names are taken as they are.
        {"attachment; filename=\"\xD1\xFB\xF0\xEE\xE9.txt\"", "", Cp1251(u"Сырой.txt"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition + " | " + c.contentType);
        EXPECT_EQ(PartFileName(c.disposition, c.contentType), c.fileName);
        EXPECT_EQ(PartName(c.contentType), c.name);
    }
}
