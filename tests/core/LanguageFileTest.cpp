/*
 * Checks the process-wide language file: OpenLanguageFile loads an INI file into the global
 * LanguageFile, Lang looks up a section and key and falls back to its default, and
 * CloseLanguageFile sets LanguageFile back to null. Each test holds a LanguageFileScope, so the
 * file is closed before the next test runs even when an assertion returns early. The tests cover
 * case-insensitive lookup, UTF-8 and UTF-16 files, missing or unusable paths, and two threads
 * reading at once without rebuilding the index.
 */
#include "core/LanguageFile.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Closes the language file whatever the test did.
struct LanguageFileScope {
    ~LanguageFileScope() { CloseLanguageFile(); }
};

} // namespace

TEST(LanguageFile, LooksUpTextsByTheIniRules) {
    TempDir dir;
    auto path = dir / "language.ini";
    WriteFileBytes(path, Le(u"[Main]\r\nChk=Check mail\r\nEmpty=\r\n[Dialogs]\r\n7Txt=First\r\n"
                            u"7TXT=Second\r\n[Settings]\r\nTitle="
                            u"\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438\r\n"));
    LanguageFileScope scope;
    // With no file open, Lang gives the default, which is empty here.
    EXPECT_EQ(Lang(u"Main", u"Chk"), u"") << "nothing open yet";
    OpenLanguageFile(Utf8ToWide(path.string()));
    // ASSERT rather than EXPECT, so the case loop never runs against a null LanguageFile.
    ASSERT_NE(LanguageFile, nullptr);
    // Sections and keys match ignoring case. Of the keys 7Txt and 7TXT, the later one wins and
    // gives "Second". A missing key or section gives the default.
    struct Case {
        std::u16string section, key, def, expected;
    } cases[] = {
        {u"Main", u"Chk", u"", u"Check mail"},
        {u"MAIN", u"chk", u"", u"Check mail"},
        {u"Main", u"Empty", u"", u""},
        {u"Main", u"Missing", u"", u""},
        {u"Nope", u"Chk", u"", u""},
        {u"Dialogs", u"7Txt", u"", u"Second"},
        {u"Dialogs", u"7Capt", u"Ostrel", u"Ostrel"},
        {u"Settings", u"Title", u"", u"\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lang(c.section, c.key, c.def), c.expected) << U8(c.section) << "/" << U8(c.key);
    CloseLanguageFile();
    // After closing, the pointer is null again, and lookups fall back to the default ("d").
    EXPECT_EQ(LanguageFile, nullptr);
    EXPECT_EQ(Lang(u"Main", u"Chk", u"d"), u"d");
}

// The same texts are stored once as UTF-8 with a byte order mark and LF line ends, and once as
// UTF-16 with CRLF line ends. Both must give identical strings.
TEST(LanguageFile, Utf8AndUtf16FilesGiveTheSameTexts) {
    TempDir dir;
    const char* utf8 =
        "\xEF\xBB\xBF[Buttons]\nOK=\xD0\x94\xD0\xB0\nCancel=Abbrechen \xE2\x9C\x93\n";
    const std::string utf16 = Le(u"[Buttons]\r\nOK=\u0414\u0430\r\nCancel=Abbrechen \u2713\r\n");
    LanguageFileScope scope;
    std::u16string seen[2][2];
    int i = 0;
    // Both encodings are written to the same path and opened in turn, with no close between the
    // two opens.
    for (const std::string& bytes : {std::string(utf8), utf16}) {
        auto path = dir / "language.ini";
        WriteFileBytes(path, bytes);
        OpenLanguageFile(Utf8ToWide(path.string()));
        seen[i][0] = Lang(u"Buttons", u"OK");
        seen[i][1] = Lang(u"Buttons", u"Cancel");
        ++i;
    }
    EXPECT_EQ(seen[0][0], u"\u0414\u0430");
    EXPECT_EQ(seen[0][1], u"Abbrechen \u2713");
    EXPECT_EQ(seen[1][0], seen[0][0]);
    EXPECT_EQ(seen[1][1], seen[0][1]);
}

TEST(LanguageFile, MissingOrUnusableFileGivesEmptyTexts) {
    TempDir dir;
    LanguageFileScope scope;
    // A missing file and a folder given as the file both still leave a non-null LanguageFile, and
    // every lookup gives its default.
    for (auto path : {dir / "missing.ini", dir.path()}) {
        OpenLanguageFile(Utf8ToWide(path.string()));
        ASSERT_NE(LanguageFile, nullptr);
        EXPECT_EQ(Lang(u"Main", u"Chk"), u"");
        EXPECT_EQ(Lang(u"Dialogs", u"7Capt", u"Ostrel"), u"Ostrel");
    }
}

TEST(LanguageFile, TwoThreadsReadWithoutChangingIt) {
    TempDir dir;
    std::u16string text;
    // Builds 40 sections of 30 keys each. The value of KeyK in SecS is s*100+k, so Key7 in Sec3
    // holds "307".
    for (int s = 0; s < 40; ++s) {
        text += u"[Sec" + Utf8ToWide(std::to_string(s)) + u"]\r\n";
        for (int k = 0; k < 30; ++k)
            text += u"Key" + Utf8ToWide(std::to_string(k)) + u"=" +
                    Utf8ToWide(std::to_string(s * 100 + k)) + u"\r\n";
    }
    auto path = dir / "language.ini";
    WriteFileBytes(path, Le(text));
    LanguageFileScope scope;
    OpenLanguageFile(Utf8ToWide(path.string()));
    // The index build count just after opening. Reads alone must never raise it.
    const uint64_t builds = LanguageFile->IndexBuilds();
    std::atomic<int> wrong{0};
    auto reader = [&](int offset) {
        for (int round = 0; round < 200; ++round)
            for (int s = 0; s < 40; ++s) {
                // k runs over 0..30 and only 0..29 exist. For example, s=5, round=0 and offset=7
                // give k=12, which expects "512"; k=30 expects the default "-".
                int k = (s + round + offset) % 31; // 30 is missing
                // Upper-case section names and lower-case key names exercise the case-insensitive
                // match while both threads read.
                std::u16string got = Lang(u"SEC" + Utf8ToWide(std::to_string(s)),
                                          u"key" + Utf8ToWide(std::to_string(k)), u"-");
                std::u16string want = k == 30 ? u"-" : Utf8ToWide(std::to_string(s * 100 + k));
                if (got != want)
                    ++wrong;
            }
    };
    // The worker uses offset 7 and the main thread offset 0, so the two threads look up different
    // keys at the same moment.
    std::thread worker(reader, 7);
    reader(0);
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(LanguageFile->IndexBuilds(), builds);
}
