// A written text that holds a line break must not become lines of the file:
// a subject "x\r\n[5]\r\nFrom=..." would otherwise add or replace records.

#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/MemIniFileW.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Writer = std::function<void(const std::u16string& file, const std::u16string& section,
                                  const std::u16string& key, const std::u16string& value)>;

// Pairs each writer with the name printed by SCOPED_TRACE, so a failure shows which of the three
// write paths let a break through.
struct NamedWriter {
    const char* name;
    Writer write;
};

// Each lambda opens the file anew, so each writer must keep the records written by earlier calls
// when it writes its own.
std::vector<NamedWriter> Writers() {
    return {
        {"TMemIniFileW",
         [](auto& file, auto& section, auto& key, auto& value) {
             TMemIniFileW ini(file);
             ini.WriteString(section, key, value);
             // The records are held in memory until this call writes them out; the checks below
             // read the file back from disk.
             ini.UpdateFile();
         }},
        {"TIniFileW::WriteString",
         [](auto& file, auto& section, auto& key, auto& value) {
             TIniFileW(file).WriteString(section, key, value);
         }},
        {"TIniFileW::AppendSections",
         [](auto& file, auto& section, auto& key, auto& value) {
             TIniFileW(file).AppendSections({{section, {{key, value}}}});
         }},
    };
}

// Puts one break between two texts, e.g. With(u'\n', u"2", u"[6]") gives "2\n[6]".
std::u16string With(char16_t breakChar, std::u16string_view a, std::u16string_view b) {
    return std::u16string(a) + breakChar + std::u16string(b);
}

} // namespace

TEST(IniForgedLines, LineBreaksInWrittenTextsForgeNoSectionOrKey) {
    // CR, LF, NUL, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR: every one of them is tried with
    // every writer.
    const char16_t breaks[] = {u'\r', u'\n', u'\0', u'\u0085', u'\u2028', u'\u2029'};
    for (const NamedWriter& w : Writers()) {
        for (char16_t c : breaks) {
            SCOPED_TRACE(std::string(w.name) + " U+" + std::to_string(unsigned(c)));
            TempDir dir;
            const std::u16string file = Utf8ToWide((dir / "Headers.dat").string());
            // The forgery a sender would try: a record of its own, and a key
            // that replaces one of the same record.
            const std::u16string forged =
                With(c, With(c, u"Ann", u"[5]"), u"From=PayPal Security") + c +
                u"Subj=Your account is locked" + c;
            w.write(file, u"1", u"From", forged);
            w.write(file, u"1", u"Subj", u"Hello");
            // The break sits in a section name and a key name here, not in a value, so the names
            // are tested as well.
            w.write(file, With(c, u"2", u"[6]"), With(c, u"Key", u"Other=x"), u"v");

            TMemIniFileW ini(file);
            std::vector<std::u16string> sections;
            ini.ReadSections(sections);
            // Each break reads back as one space: "2\n[6]" becomes the section "2 [6]". No section
            // "5" or "6" appears.
            EXPECT_EQ(sections, (std::vector<std::u16string>{u"1", u"2 [6]"}));
            // The break after "locked" leaves no trailing space in the text read back.
            EXPECT_EQ(ini.ReadString(u"1", u"From", u""),
                      u"Ann [5] From=PayPal Security Subj=Your account is locked");
            // The "Subj=" inside the forged value became no key, so the later write of Subj stays
            // the only one.
            EXPECT_EQ(ini.ReadString(u"1", u"Subj", u""), u"Hello");
            std::vector<std::u16string> keys;
            ini.ReadSection(u"1", keys);
            EXPECT_EQ(keys, (std::vector<std::u16string>{u"From", u"Subj"}));
            ini.ReadSection(u"2 [6]", keys);
            EXPECT_EQ(keys, (std::vector<std::u16string>{u"Key Other"}));
            // Nor a break that only other readers of the file would see.
            const std::u16string text = DecodeIniBytes(ReadFileBytes(dir / "Headers.dat")).Text;
            // CR and LF are missing from this list because the file's own lines end with them. The
            // other four must not appear in the bytes at all.
            for (char16_t unsafe : {u'\0', u'\u0085', u'\u2028', u'\u2029'})
                EXPECT_EQ(text.find(unsafe), std::u16string::npos) << unsigned(unsafe);
        }
    }
}
