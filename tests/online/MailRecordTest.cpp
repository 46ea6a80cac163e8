#include "online/MailRecord.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "message/MyMessage.h"
#include "online/IncomingStore.h"
#include "support/HeaderCharsetCases.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TMailMsg FromHeader(const std::string& header, bool sizeKnown = true, int64_t size = 2048) {
    TMyMessage parse(true, "Ostrel v2.0");
    return MailRecordFromHeader(parse, SplitHeaderLines(header), 9, u"uid-1", sizeKnown, size);
}

} // namespace

TEST(MailRecord, AttachIsTrueForMultipartMixedOnly) {
    struct Case {
        const char* contentType;
        bool attach;
    } cases[] = {
        {"MULTIPART/MIXED; boundary=\"=_abc\"", true}, {"multipart/mixed", true},
        {"Multipart/Mixed;\r\n\tboundary=x", true},    {"multipart/alternative; boundary=x", false},
        {"text/plain; charset=utf-8", false},
    };
    for (const auto& c : cases) {
        const auto msg =
            FromHeader(std::string("Subject: s\r\nContent-Type: ") + c.contentType + "\r\n");
        EXPECT_EQ(msg.Attach, c.attach) << c.contentType;
    }
    EXPECT_FALSE(FromHeader("Subject: no type\r\n").Attach);
}

TEST(MailRecord, FromJoinsNamesOrAddresses) {
    struct Case {
        const char* from;
        const char* text;
    } cases[] = {
        {"Ann Smith <ann@example.org>, <bob@example.org>", "Ann Smith, bob@example.org"},
        {"carol@example.org", "carol@example.org"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(FromHeader(std::string("From: ") + c.from + "\r\n").From), c.text) << c.from;
}

TEST(MailRecord, FieldsOfAMailRecord) {
    ScopedEnv all("LC_ALL", "C");
    const auto msg = FromHeader("Subject: Hi there\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\n"
                                "\r\nbody line\r\n",
                                false);
    EXPECT_TRUE(msg.NotDownloaded);
    EXPECT_EQ(msg.Subj, u"Hi there");
    EXPECT_FALSE(msg.Date.empty());
    EXPECT_EQ(msg.Size, u"0 B");
    EXPECT_EQ(msg.Acnt, 9);
    EXPECT_EQ(msg.UID, u"uid-1");
    EXPECT_TRUE(msg.BodyPreview.empty());
    EXPECT_FALSE(msg.isRSS);
    // No Date field: the zero date, 30 December 1899, still gives a record.
    EXPECT_EQ(U8(FromHeader("Subject: x\r\n").Date), "12/30/99");
}

// Found with real Cyrillic mail: under a Western code page a windows-1251
// sender came out as "Ïðîòîêîë ñîâåùàíèÿ" while the same text in KOI8-R was
// readable. Every labelled word now reaches Headers.dat as its text, stored
// as the file has always stored text: UTF-16 with its byte-order mark.
TEST(MailRecord, Windows1251WordsAreNotGarbledUnderAWesternCodePage) {
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    const std::u16string userData = dir.wide();
    ForceIncomingDir(userData);
    for (const THeaderCharsetCase& c : HeaderCharsetCases()) {
        SCOPED_TRACE(c.Name);
        const TMailMsg msg = FromHeader(
            "From: " + c.Word() + " <sender@example.org>\r\nSubject: Re: " + c.Word() + "\r\n");
        EXPECT_EQ(U8(msg.From), U8(c.Text));
        EXPECT_EQ(U8(msg.Subj), U8(u"Re: " + c.Text));

        const int32_t number = AppendRecord(userData, msg);
        TIniFileW ini(HeadersFileName(userData));
        const std::u16string section = Utf8ToWide(std::to_string(number));
        EXPECT_EQ(U8(ini.ReadString(section, u"From", u"")), U8(c.Text));
        EXPECT_EQ(U8(ini.ReadString(section, u"Subj", u"")), U8(u"Re: " + c.Text));
    }
    const std::string file = ReadFileBytes(U8(HeadersFileName(userData)));
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    // The Cyrillic subject as UTF-16LE code units, not as code page bytes.
    std::string utf16;
    for (char16_t u : std::u16string(u"Протокол")) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    EXPECT_NE(file.find(utf16), std::string::npos);
}
