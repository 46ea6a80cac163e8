/*
 * Picks the language file by trying candidates in order: the [Main] Language setting, then each
 * entry of LANGUAGE, then the effective locale, and finally the English language.ini.
 * LocaleLanguage reduces each candidate to a short lowercase code, and FileOf keeps it only if a
 * file exists for it. "en" maps to language.ini without checking that the file exists.
 */
#include "core/LanguageChoice.h"

#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/MemIniFileW.h"

#include <cstdlib>
#include <vector>

namespace {

// An unset variable and one set to empty both give "", and the callers treat them alike.
std::string Variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The file of language `code` in `dataDir`, or "" when it has none.
std::u16string FileOf(const std::u16string& dataDir, const std::string& code) {
    if (code.empty())
        return {};
    if (code == "en")
        return dataDir + u"/language.ini";
    const std::u16string path = dataDir + u"/language." + Utf8ToWide(code) + u".ini";
    return FileExistsW(path) ? path : std::u16string();
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG; all empty gives "".
std::string EffectiveLocale(const TLocaleVariables& locale) {
    for (const std::string* v : {&locale.LcAll, &locale.LcMessages, &locale.Lang})
        if (!v->empty())
            return *v;
    return {};
}

bool IsCLocale(const std::string& locale) {
    return locale == "C" || locale.rfind("C.", 0) == 0 || locale == "POSIX";
}

} // namespace

TLocaleVariables CurrentLocaleVariables() {
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

// Stops at the first '_', '.' or '@'. Any other character that is not a lowercase letter rejects
// the whole name, so "DE_de" gives "". "de_AT" gives "de", "fil" gives "fil", and "english" gives
// "" for being too long.
std::string LocaleLanguage(const std::string& locale) {
    if (IsCLocale(locale))
        return "en";
    std::string code;
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@')
            break;
        if (c < 'a' || c > 'z')
            return {};
        code += c;
    }
    return code.size() >= 2 && code.size() <= 3 ? code : std::string();
}

std::u16string ChooseLanguageFile(const std::u16string& dataDir, const std::string& setting,
                                  const TLocaleVariables& locale) {
    // Only the setting is lowercased, so "DE" in settings.ini works while an uppercase locale name
    // does not.
    std::string chosen = setting;
    for (char& c : chosen)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (std::u16string file = FileOf(dataDir, LocaleLanguage(chosen)); !file.empty())
        return file;
    const std::string effective = EffectiveLocale(locale);
    std::vector<std::string> wanted;
    // Under a C or POSIX locale LANGUAGE is skipped. The split keeps empty pieces: "de::fr" gives
    // "de", "", "fr", and the empty one finds no file.
    if (!IsCLocale(effective)) {
        std::string::size_type start = 0;
        while (start < locale.Language.size()) {
            const auto colon = locale.Language.find(':', start);
            const auto end = colon == std::string::npos ? locale.Language.size() : colon;
            wanted.push_back(locale.Language.substr(start, end - start));
            start = end + 1;
        }
    }
    // The effective locale comes last; empty, it gives no code, and a C locale gives "en".
    wanted.push_back(effective);
    for (const std::string& name : wanted)
        if (std::u16string file = FileOf(dataDir, LocaleLanguage(name)); !file.empty())
            return file;
    return dataDir + u"/language.ini";
}

std::u16string UserLanguageFile() {
    TMemIniFileW settings(SettingsFileName());
    const std::string setting = WideToUtf8(settings.ReadString(u"Main", u"Language", u""));
    return ChooseLanguageFile(DataDir, setting, CurrentLocaleVariables());
}
