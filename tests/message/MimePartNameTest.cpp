/*
 * Checks how a MIME part's file name and name are taken from its Content-Disposition and
 * Content-Type values under a chosen code page. Each table row goes through ExpectNames, which
 * fixes the code page for the whole table and checks PartFileName and PartName together. The rows
 * show the order of sources: a disposition filename wins, then the type's name parameter. They
 * also cover encoded words, RFC 2231 values and raw 8-bit bytes. The second test repeats labelled
 * names under a Western code page, where only the unlabelled results differ.
 */
#include "message/MimePartName.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row: the two header values and the two expected results, where an empty string means no name
// was found.
struct Case {
    std::string disposition, contentType;
    std::u16string fileName, name;
};

void ExpectNames(const std::string& codePage, std::initializer_list<Case> cases) {
    // The code page stays set for the whole loop, so every row of one call is read under the same
    // code page.
    ScopedCodePage cp(codePage);
    for (const auto& c : cases) {
        // Rows have no names, so the trace labels any failure with both header values and the code
        // page.
        SCOPED_TRACE(c.disposition + " | " + c.contentType + " in " + codePage);
        EXPECT_EQ(U8(PartFileName(c.disposition, c.contentType)), U8(c.fileName));
        // PartName reads only the Content-Type, so a row whose name appears only in the
        // disposition expects an empty name.
        EXPECT_EQ(U8(PartName(c.contentType)), U8(c.name));
    }
}

} // namespace

TEST(MimePartName, FileNameSourcesAndDecoding) {
    // Under windows-1251 the GB2312 word comes back exactly as written. An unknown or empty RFC
    // 2231 charset falls back to the code page, so %C1 gives Б here and Á in the next test.
    ExpectNames(
        "windows-1251",
        {
            {"attachment; filename=a.txt", "text/plain; name=b.txt", u"a.txt", u"b.txt"},
            {"attachment", "text/plain; name=b.txt", u"b.txt", u"b.txt"},
            {"", "application/pdf; name=\"c.pdf\"", u"c.pdf", u"c.pdf"},
            {"inline", "image/png", u"", u""},
            {"", "", u"", u""},
            // Encoded words are decoded by the program's own decoder.
            {"attachment; filename=\"=?koi8-r?B?8MnT2M3P?=.txt\"", "", u"Письмо.txt", u""},
            {"attachment; filename=\"=?UTF-8?Q?=D0=9F=D1=80=D0=B8?=.doc\"", "", u"При.doc", u""},
            {"attachment", "image/gif; name==?windows-1251?B?z+7r5S5naWY=?=", u"Поле.gif",
             u"Поле.gif"},
            {"attachment; filename=\"=?GB2312?B?xOO6ww==?=.txt\"", "", u"=?GB2312?B?xOO6ww==?=.txt",
             u""},
            // RFC 2231 names are decoded by their charset.
            {"attachment; filename*=UTF-8''%D0%9F%D1%80%D0%B8.pdf", "", u"При.pdf", u""},
            {"attachment; filename*=koi8-r''%F0%D2%C9.pdf", "", u"При.pdf", u""},
            {"attachment; filename*=no-such-charset''%C1.bin", "", u"Б.bin", u""},
            {"attachment; filename*=''%C1.bin", "", u"Б.bin", u""},
            // Raw 8-bit names are read through the code page.
            {"attachment; filename=\"\xD1\xFB\xF0\xEE\xE9.txt\"", "", u"Сырой.txt", u""},
        });
}

// The same names under a Western code page: only the unlabelled ones change.
TEST(MimePartName, LabelledNamesDoNotDependOnTheCodePage) {
    ExpectNames(
        "windows-1252",
        {
            {"attachment; filename=\"=?windows-1251?B?z+7r5S5naWY=?=\"", "", u"Поле.gif", u""},
            {"attachment; filename*=koi8-r''%F0%D2%C9.pdf", "", u"При.pdf", u""},
            {"attachment; filename*=windows-1251'ru'%CF%F0%E8.pdf", "", u"При.pdf", u""},
            {"attachment; filename*0*=ISO-8859-2''%A3%F3d; filename*1*=%BC.txt", "", u"Łódź.txt",
             u""},
            {"attachment; filename*=Shift_JIS''%82%B1%82%F1.txt", "", u"こん.txt", u""},
            {"attachment; filename*=no-such-charset''%C1.bin", "", u"Á.bin", u""},
            {"attachment; filename=\"\xD1\xFB\xF0\xEE\xE9.txt\"", "", u"Ñûðîé.txt", u""},
        });
}
