// Checks the language file that ships in data/ against the list of keys the
// program reads (tests/core/language_keys.txt): a key missing from the file
// shows as an empty caption, and nothing else would notice.

#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ListedKey {
    std::string section;
    std::string key;
    int line;
};

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Section and key names match with a-z folded to A-Z only, as the INI
// classes match them.
std::u16string Fold(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

std::vector<ListedKey> LoadKeyList() {
    std::ifstream in(SourcePath("tests/core/language_keys.txt"));
    std::vector<ListedKey> keys;
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const auto bar = line.find('|');
        if (bar == std::string::npos || bar == 0 || bar + 1 == line.size() ||
            line.find('|', bar + 1) != std::string::npos) {
            ADD_FAILURE() << "language_keys.txt line " << number << " is not Section|Key: " << raw;
            continue;
        }
        keys.push_back({line.substr(0, bar), line.substr(bar + 1), number});
    }
    return keys;
}

// The language file as the program's INI reader sees it: lines trimmed of
// characters up to U+0020, ";" comments and empty lines dropped, a "[...]"
// line starting a section, "name=value" split at the first "=".
struct IniSection {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    std::vector<std::u16string> bareLines;
};

std::u16string TrimWide(const std::u16string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] <= 32)
        ++b;
    while (e > b && s[e - 1] <= 32)
        --e;
    return s.substr(b, e - b);
}

std::vector<IniSection> ParseIni(const std::u16string& text) {
    std::vector<IniSection> sections;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = TrimWide(text.substr(pos, end - pos));
        pos = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
        if (line.empty() || line[0] == u';')
            continue;
        if (line.front() == u'[' && line.back() == u']') {
            sections.push_back({TrimWide(line.substr(1, line.size() - 2)), {}, {}});
            continue;
        }
        if (sections.empty())
            continue;
        const auto eq = line.find(u'=');
        if (eq == std::u16string::npos)
            sections.back().bareLines.push_back(line);
        else
            sections.back().entries.emplace_back(TrimWide(line.substr(0, eq)),
                                                 TrimWide(line.substr(eq + 1)));
    }
    return sections;
}

std::string FileBytes() {
    return ReadFileBytes(SourcePath("data/language.ini"));
}

// The text after the byte-order mark, two bytes per code unit.
std::u16string DecodeUtf16Le(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

class LanguageFileData : public ::testing::Test {
protected:
    void SetUp() override {
        keys_ = LoadKeyList();
        ASSERT_FALSE(keys_.empty()) << "tests/core/language_keys.txt not found or empty";
        const std::string bytes = FileBytes();
        ASSERT_GE(bytes.size(), 2u) << "data/language.ini not found or empty";
        sections_ = ParseIni(DecodeUtf16Le(bytes));
        // Of two sections or two keys with the same name the program reads
        // the later one only.
        std::map<std::u16string, const IniSection*> lastSection;
        for (const auto& s : sections_)
            lastSection[Fold(s.name)] = &s;
        for (const auto& [name, s] : lastSection)
            for (const auto& [k, v] : s->entries)
                values_[{name, Fold(k)}] = v;
    }

    const std::u16string* Find(const std::string& section, const std::string& key) const {
        const auto it = values_.find({Fold(Utf8ToWide(section)), Fold(Utf8ToWide(key))});
        return it == values_.end() ? nullptr : &it->second;
    }

    std::u16string Text(const std::string& section, const std::string& key) const {
        const auto* v = Find(section, key);
        return v ? *v : std::u16string();
    }

    std::vector<ListedKey> keys_;
    std::vector<IniSection> sections_;
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> values_;
};

TEST_F(LanguageFileData, IsUtf16LeWithByteOrderMarkAndCrLfLineEnds) {
    const std::string bytes = FileBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u) << "odd byte count: not UTF-16";

    const std::u16string text = DecodeUtf16Le(bytes);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos) << "a NUL would end the text early";
    EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos) << "a second byte-order mark";
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == u'\r') << "LF without CR ending line " << line;
            ++line;
        } else if (c == u'\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n')
                << "CR without LF ending line " << line;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                << "unpaired surrogate on line " << line;
            ++i;
        } else {
            EXPECT_FALSE(c >= 0xDC00 && c <= 0xDFFF) << "unpaired surrogate on line " << line;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << "the last line has no line end";
}

TEST_F(LanguageFileData, IsMadeFromItsUtf8Source) {
    const std::string source = ReadFileBytes(SourcePath("data/language.ini.txt"));
    ASSERT_FALSE(source.empty());
    std::string made = WideToUtf8(DecodeUtf16Le(FileBytes()));
    std::string unix;
    for (std::size_t i = 0; i < made.size(); ++i)
        if (!(made[i] == '\r' && i + 1 < made.size() && made[i + 1] == '\n'))
            unix.push_back(made[i]);
    EXPECT_TRUE(unix == source)
        << "data/language.ini differs from data/language.ini.txt; run scripts/gen-language.sh";
}

TEST_F(LanguageFileData, KeyListNamesEveryKeyOnce) {
    std::map<std::pair<std::u16string, std::u16string>, int> seen;
    for (const auto& k : keys_) {
        const auto [it, fresh] =
            seen.emplace(std::pair{Fold(Utf8ToWide(k.section)), Fold(Utf8ToWide(k.key))}, k.line);
        EXPECT_TRUE(fresh) << k.section << "|" << k.key << " listed on lines " << it->second
                           << " and " << k.line;
    }
}

TEST_F(LanguageFileData, EveryKeyTheProgramReadsHasText) {
    for (const auto& k : keys_) {
        const auto* v = Find(k.section, k.key);
        if (!v)
            ADD_FAILURE() << "[" << k.section << "] " << k.key << " is missing";
        else
            EXPECT_FALSE(v->empty()) << "[" << k.section << "] " << k.key << " is empty";
    }
}

TEST_F(LanguageFileData, HoldsNoKeyTheProgramDoesNotRead) {
    std::set<std::pair<std::u16string, std::u16string>> listed;
    std::set<std::u16string> listedSections;
    for (const auto& k : keys_) {
        listed.emplace(Fold(Utf8ToWide(k.section)), Fold(Utf8ToWide(k.key)));
        listedSections.insert(Fold(Utf8ToWide(k.section)));
    }
    for (const auto& s : sections_) {
        EXPECT_TRUE(listedSections.count(Fold(s.name))) << "unknown section [" << U8(s.name) << "]";
        for (const auto& [k, v] : s.entries)
            EXPECT_TRUE(listed.count({Fold(s.name), Fold(k)}))
                << "[" << U8(s.name) << "] " << U8(k) << " is read by nothing (misspelt?)";
        for (const auto& bare : s.bareLines)
            ADD_FAILURE() << "[" << U8(s.name) << "] line without \"=\": " << U8(bare);
    }
}

TEST_F(LanguageFileData, NoSectionOrKeyIsDuplicated) {
    std::set<std::u16string> sectionNames;
    for (const auto& s : sections_) {
        EXPECT_TRUE(sectionNames.insert(Fold(s.name)).second)
            << "section [" << U8(s.name) << "] appears twice; only the later one is read";
        std::set<std::u16string> keyNames;
        for (const auto& [k, v] : s.entries)
            EXPECT_TRUE(keyNames.insert(Fold(k)).second)
                << "[" << U8(s.name) << "] " << U8(k) << " appears twice; only the later is read";
    }
}

// No text is formatted with values: a "%s" would be shown as it stands.
TEST_F(LanguageFileData, NoTextHoldsAFormatPlaceholder) {
    for (const auto& [name, value] : values_) {
        for (std::size_t p = value.find(u'%'); p != std::u16string::npos;
             p = value.find(u'%', p + 1)) {
            const char16_t next = p + 1 < value.size() ? value[p + 1] : u' ';
            EXPECT_FALSE((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') ||
                         (next >= u'0' && next <= u'9'))
                << "[" << U8(name.first) << "] " << U8(name.second) << ": " << U8(value);
        }
    }
}

// Texts whose use puts a constraint on their wording.
TEST_F(LanguageFileData, TextsSuitTheirPlace) {
    const auto count = [](const std::u16string& s, const std::u16string& what) {
        int n = 0;
        for (auto p = s.find(what); p != std::u16string::npos; p = s.find(what, p + 1))
            ++n;
        return n;
    };
    struct Rule {
        const char* why;
        std::vector<std::pair<std::string, std::string>> keys;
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
TEST_F(LanguageFileData, DialogTextsFitTheirBox) {
    for (const auto& k : keys_) {
        if (k.section != "Dialogs" || k.key.size() < 4 || k.key.compare(k.key.size() - 3, 3, "Txt"))
            continue;
        EXPECT_LE(Text(k.section, k.key).size(), 140u) << k.key;
    }
}

} // namespace
