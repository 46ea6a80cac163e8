// Checks each language file that ships in data/ (English and every
// translation) against the list of keys the program reads
// (tests/core/language_keys.txt): a key missing from a file shows as an
// empty caption, and nothing else would notice.

#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One "Section|Key" line of language_keys.txt. The line number is kept only for failure messages.
struct ListedKey {
    std::string section;
    std::string key;
    int line;
};

// Strips spaces and tabs at both ends, e.g. " a b\t" gives "a b". A blank line gives an empty
// text.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Section and key names match with a-z folded to A-Z only, as the INI
// classes match them.
std::u16string Fold(std::u16string s) {
    // Only ASCII letters fold, so "ä" and "Ä" stay different names.
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

std::vector<ListedKey> LoadKeyList() {
    // A missing list file reads as no lines, so the list comes back empty. SetUp then stops the
    // test.
    std::ifstream in(SourcePath("tests/core/language_keys.txt"));
    std::vector<ListedKey> keys;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        // A "#" anywhere starts a comment, so "MsgHead|From  # label" gives "MsgHead|From", and no
        // listed name can hold "#".
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const auto bar = line.find('|');
        // Needs exactly one bar with text on both sides: "|Key", "Sect|" and "a|b|c" are rejected.
        // Loading goes on past a bad line.
        if (bar == std::string::npos || bar == 0 || bar + 1 == line.size() ||
            line.find('|', bar + 1) != std::string::npos) {
            ADD_FAILURE() << "language_keys.txt line " << number << " is not Section|Key: " << raw;
            continue;
        }
        // Names keep their case. Each comparison below folds them first.
        keys.push_back({line.substr(0, bar), line.substr(bar + 1), number});
    }
    return keys;
}

// The file names in data/, without ".ini".
const char* const LanguageFiles[] = {"language", "language.ru", "language.de"};

// The text after the byte-order mark, two bytes per code unit.
std::u16string DecodeUtf16Le(const std::string& bytes) {
    std::u16string text;
    // Starts at index 2, skipping the byte-order mark without checking it. An odd last byte is
    // dropped, e.g. FF FE 41 00 gives u"A".
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// The file is read through the program's own INI reader, so the test sees
// exactly what the windows will see.
class LanguageFileData : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        keys_ = LoadKeyList();
        // A fatal failure in SetUp skips the test body, so the tests never use a null ini_ or an
        // empty key list.
        ASSERT_FALSE(keys_.empty()) << "tests/core/language_keys.txt not found or empty";
        // Fewer than two bytes means the file is missing or empty, so it is not opened as INI.
        ASSERT_GE(FileBytes().size(), 2u) << FileName() << " not found or empty";
        ini_ = std::make_unique<TMemIniFileW>(SourcePath(FileName()).u16string());
        ini_->ReadSections(sectionNames_);
    }

    // GetParam is static in a parameterized test, so these helpers need no object.
    static std::string FileName() { return std::string("data/") + GetParam() + ".ini"; }
    static std::string FileBytes() { return ReadFileBytes(SourcePath(FileName())); }

    // Null when the key is missing (an empty value gives an empty text).
    std::optional<std::u16string> Find(const std::string& section, const std::string& key) const {
        // The sentinel is given as the default. A returned text equal to it means the key is
        // absent, while a present empty value comes back as "".
        static const std::u16string missing = u"\uFFFF missing \uFFFF";
        std::u16string v = ini_->ReadString(Utf8ToWide(section), Utf8ToWide(key), missing);
        if (v == missing)
            return std::nullopt;
        return v;
    }

    std::u16string Text(const std::string& section, const std::string& key) const {
        // A missing key reads as "", so the wording rules below fail it instead of skipping it.
        return Find(section, key).value_or(u"");
    }

    std::vector<std::u16string> KeysOf(const std::u16string& section) const {
        std::vector<std::u16string> names;
        ini_->ReadSection(section, names);
        return names;
    }

    std::vector<ListedKey> keys_;
    std::unique_ptr<TMemIniFileW> ini_;
    std::vector<std::u16string> sectionNames_;
};

TEST_P(LanguageFileData, IsUtf16LeWithByteOrderMarkAndCrLfLineEnds) {
    const std::string bytes = FileBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u) << "odd byte count: not UTF-16";

    const std::u16string text = DecodeUtf16Le(bytes);
    ASSERT_FALSE(text.empty());
    // These checks use the raw decoded text, not the INI reader, so they see bytes the reader
    // might hide.
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos) << "a NUL would end the text early";
    EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos) << "a second byte-order mark";
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            // A CRLF pair counts one line. The LF side advances the count, so the CR side does
            // not.
            EXPECT_TRUE(i > 0 && text[i - 1] == u'\r') << "LF without CR ending line " << line;
            ++line;
        } else if (c == u'\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n')
                << "CR without LF ending line " << line;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one next. The ++i skips that low one, so only a low
            // surrogate with no high one before it reaches the else branch.
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                << "unpaired surrogate on line " << line;
            ++i;
        } else {
            EXPECT_FALSE(c >= 0xDC00 && c <= 0xDFFF) << "unpaired surrogate on line " << line;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << "the last line has no line end";
}

TEST_P(LanguageFileData, IsMadeFromItsUtf8Source) {
    const std::string source = ReadFileBytes(SourcePath(FileName() + ".txt"));
    ASSERT_FALSE(source.empty());
    // The .ini is turned back into UTF-8, and each CR just before an LF is dropped. The result
    // must equal the LF-ended .txt byte for byte, so a CR anywhere else, or a BOM in the .txt,
    // makes them differ.
    std::string made = WideToUtf8(DecodeUtf16Le(FileBytes()));
    std::string unix;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (!(made[i] == '\r' && i + 1 < made.size() && made[i + 1] == '\n'))
            unix.push_back(made[i]);
    EXPECT_TRUE(unix == source)
        << FileName() << " differs from its .txt source; run scripts/gen-language.sh";
}

TEST_P(LanguageFileData, KeyListNamesEveryKeyOnce) {
    // The folded pair is the key and the first line is the value. emplace keeps the first entry,
    // so a repeat names both lines.
    std::map<std::pair<std::u16string, std::u16string>, int> seen;
    for (const auto& k : keys_) {
        const auto [it, fresh] =
            seen.emplace(std::pair{Fold(Utf8ToWide(k.section)), Fold(Utf8ToWide(k.key))}, k.line);
        EXPECT_TRUE(fresh) << k.section << "|" << k.key << " listed on lines " << it->second
                           << " and " << k.line;
    }
}

TEST_P(LanguageFileData, EveryKeyTheProgramReadsHasText) {
    for (const auto& k : keys_) {
        const auto v = Find(k.section, k.key);
        // A missing key and an empty text are reported apart, since Find tells them apart.
        if (!v)
            ADD_FAILURE() << "[" << k.section << "] " << k.key << " is missing";
        else
            EXPECT_FALSE(v->empty()) << "[" << k.section << "] " << k.key << " is empty";
    }
}

TEST_P(LanguageFileData, HoldsNoKeyTheProgramDoesNotRead) {
    std::set<std::pair<std::u16string, std::u16string>> listed;
    std::set<std::u16string> listedSections;
    for (const auto& k : keys_) {
        listed.emplace(Fold(Utf8ToWide(k.section)), Fold(Utf8ToWide(k.key)));
        listedSections.insert(Fold(Utf8ToWide(k.section)));
    }
    std::set<std::u16string> done;
    for (const auto& section : sectionNames_) {
        // Folding makes "[msghead]" and "[MsgHead]" one section, checked once.
        if (!done.insert(Fold(section)).second)
            continue; // a repeated section is reported by NoSectionOrKeyIsDuplicated
        EXPECT_TRUE(listedSections.count(Fold(section)))
            << "unknown section [" << U8(section) << "]";
        std::vector<std::u16string> lines;
        ini_->ReadSectionValues(section, lines);
        for (const auto& line : lines) {
            // Each entry is "key=value", split at the first "=". A value may itself hold "=".
            const auto eq = line.find(u'=');
            if (eq == std::u16string::npos)
                ADD_FAILURE() << "[" << U8(section) << "] line without \"=\": " << U8(line);
            else
                EXPECT_TRUE(listed.count({Fold(section), Fold(line.substr(0, eq))}))
                    << "[" << U8(section) << "] " << U8(line.substr(0, eq))
                    << " is read by nothing (misspelt?)";
        }
    }
}

TEST_P(LanguageFileData, NoSectionOrKeyIsDuplicated) {
    std::set<std::u16string> seenSections;
    for (const auto& section : sectionNames_) {
        // A repeat in another case, such as "[MsgHead]" and "[MSGHEAD]", also counts as a repeat.
        EXPECT_TRUE(seenSections.insert(Fold(section)).second)
            << "section [" << U8(section) << "] appears twice; only the later one is read";
        std::set<std::u16string> seenKeys;
        for (const auto& key : KeysOf(section))
            EXPECT_TRUE(seenKeys.insert(Fold(key)).second)
                << "[" << U8(section) << "] " << U8(key)
                << " appears twice; only the later is read";
    }
}

// Only the reasons are filled with values, and only "%1" and "%2": any other
// placeholder would be shown as it stands.
TEST_P(LanguageFileData, NoTextHoldsAFormatPlaceholder) {
    for (const auto& section : sectionNames_) {
        // The match is exact and case-sensitive, so "[reasons]" gets no exemption.
        const bool reasons = section == u"Reasons";
        for (const auto& key : KeysOf(section)) {
            const std::u16string value = ini_->ReadString(section, key, u"");
            for (std::size_t p = value.find(u'%'); p != std::u16string::npos;
                 p = value.find(u'%', p + 1)) {
                // A "%" at the end is read as if a space followed. So "100%" passes, "%s" fails,
                // and "%1" passes only in Reasons.
                const char16_t next = p + 1 < value.size() ? value[p + 1] : u' ';
                if (reasons && (next == u'1' || next == u'2'))
                    continue;
                EXPECT_FALSE((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') ||
                             (next >= u'0' && next <= u'9'))
                    << "[" << U8(section) << "] " << U8(key) << ": " << U8(value);
            }
        }
    }
}

// Texts whose use puts a constraint on their wording.
TEST_P(LanguageFileData, TextsSuitTheirPlace) {
    const auto count = [](const std::u16string& s, const std::u16string& what) {
        int n = 0;
        // The next search starts one past the last match, so overlapping matches are counted too.
        for (auto p = s.find(what); p != std::u16string::npos; p = s.find(what, p + 1))
            ++n;
        return n;
    };
    struct Rule {
        const char* why;
        std::vector<std::pair<std::string, std::string>> keys;
        // Gets the value from Text, so a missing key is tested as "". That fails the colon rule,
        // and counts as no POP3 for the POP3 rule.
        std::function<bool(const std::u16string&)> holds;
    };
    const std::vector<Rule> rules = {
        // The editor and the wizard replace "POP3" by "IMAP" in these labels.
        {"names POP3 exactly once",
         {{"AcntSet", "POPServer"}, {"AcntSet", "POPPort"}},
         [&](const std::u16string& s) { return count(s, u"POP3") == 1 && count(s, u"IMAP") == 0; }},
        // The viewer appends ":" to its header row labels.
        {"does not end in a colon",
         {{"MsgHead", "From"},
          {"MsgHead", "To"},
          {"MsgHead", "Copy"},
          {"MsgHead", "Date"},
          {"MsgHead", "Org"}},
         [](const std::u16string& s) { return !s.empty() && s.back() != u':'; }},
        // Feed link texts go into a message's HTML unescaped.
        {"holds no HTML markup character",
         {{"RSS", "OnLineVer"}, {"RSS", "Comments"}},
         [](const std::u16string& s) { return s.find_first_of(u"<>&\"") == std::u16string::npos; }},
        // The tray popup's text box holds about three short lines.
        {"fits the tray popup (70 characters)",
         {{"Dialogs", "3Txt"},
          {"Dialogs", "4Txt"},
          {"Dialogs", "5Txt"},
          {"Dialogs", "11Txt"},
          {"Dialogs", "16Txt"},
          {"Dialogs", "22Txt"},
          {"Notify", "NewTxt1"},
          {"Notify", "NewTxt2"}},
         [](const std::u16string& s) { return s.size() <= 70; }},
        // A file dialog filter is a description and a pattern.
        {"is a description|pattern filter",
         {{"ViewMsg", "SaveFilter"}, {"ViewMsg", "SvAttFilter"}},
         [&](const std::u16string& s) {
             const auto bar = s.find(u'|');
             // count == 1 ensures the bar is found. So "Text|*.txt" passes, while "|*.txt" and
             // "Text|" fail.
             return count(s, u"|") == 1 && bar > 0 && bar + 1 < s.size();
         }},
    };
    for (const auto& rule : rules)
        for (const auto& [section, key] : rule.keys)
            EXPECT_TRUE(rule.holds(Text(section, key)))
                << "[" << section << "] " << key << " = \"" << U8(Text(section, key))
                << "\" should be a text that " << rule.why;
}

// The dialog's text box takes about five lines of Tahoma 8 pt.
TEST_P(LanguageFileData, DialogTextsFitTheirBox) {
    for (const auto& k : keys_) {
        // Picks listed Dialogs keys of at least four characters that end in "Txt", such as "3Txt".
        // compare is nonzero for any other ending.
        if (k.section != "Dialogs" || k.key.size() < 4 || k.key.compare(k.key.size() - 3, 3, "Txt"))
            continue;
        // Applies to every such key. The tray popup rule above holds some of them to a tighter 70.
        EXPECT_LE(Text(k.section, k.key).size(), 140u) << k.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageFileData, ::testing::ValuesIn(LanguageFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             // A "." is not allowed in a test name, so "language.ru" runs as
                             // "language_ru".
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace
