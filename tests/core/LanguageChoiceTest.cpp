// Which language file a user gets: the setting, then the locale variables in
// gettext's order, then English; a language without a file of its own is
// passed over.

#include "core/LanguageChoice.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// By the case names, the four locale texts are LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that
// order.
struct ChoiceCase {
    const char* name;
    std::string setting;
    TLocaleVariables locale;
    std::string expected; // file name in the data folder
};

// Gives each row of ChoiceCase its own test, named by the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
class LanguageChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoice, PicksTheFile) {
    TempDir data;
    // Only English, Russian and German have files, so "fr" and "it" have none. Only the files'
    // existence matters, not what they hold.
    for (const char* name : {"language.ini", "language.ru.ini", "language.de.ini"})
        WriteFileBytes(data / name, "x");
    const ChoiceCase& c = GetParam();
    // Compares whole paths, so the choice must be a file inside the data folder itself.
    EXPECT_EQ(WideToUtf8(ChooseLanguageFile(data.wide(), c.setting, c.locale)),
              (data / c.expected).string());
}

// For example, in LanguageListFirstWithAFile "fr" has no file, so "ru" wins over both "de" and
// LANG's "fr". Under a C locale the LANGUAGE list is ignored, and a setting without a file falls
// through to the locale. The case names become test names, so each must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoice,
    ::testing::Values(
        ChoiceCase{"NothingSet", "", {}, "language.ini"},
        ChoiceCase{"Lang", "", {"", "", "", "de_DE.UTF-8"}, "language.de.ini"},
        ChoiceCase{"LangWithModifier", "", {"", "", "", "de_AT.UTF-8@euro"}, "language.de.ini"},
        ChoiceCase{
            "LcMessagesOverLang", "", {"", "", "ru_RU.UTF-8", "de_DE.UTF-8"}, "language.ru.ini"},
        ChoiceCase{
            "LcAllOverAll", "", {"", "en_GB.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"}, "language.ini"},
        ChoiceCase{"LanguageListFirstWithAFile",
                   "",
                   {"fr:ru:de", "", "", "fr_FR.UTF-8"},
                   "language.ru.ini"},
        ChoiceCase{
            "LanguageListNoneWithAFile", "", {"fr:it", "", "", "de_DE.UTF-8"}, "language.de.ini"},
        ChoiceCase{"LanguageIgnoredUnderC", "", {"ru", "", "", "C"}, "language.ini"},
        ChoiceCase{"LanguageIgnoredUnderCUtf8", "", {"ru", "C.UTF-8", "", ""}, "language.ini"},
        ChoiceCase{"LanguageWithoutLocale", "", {"de", "", "", ""}, "language.de.ini"},
        ChoiceCase{
            "EnglishInTheListComesFirst", "", {"en:ru", "", "", "ru_RU.UTF-8"}, "language.ini"},
        ChoiceCase{"LocaleWithoutFile", "", {"", "", "", "fr_FR.UTF-8"}, "language.ini"},
        ChoiceCase{"SettingOverLocale", "ru", {"de", "", "", "de_DE.UTF-8"}, "language.ru.ini"},
        ChoiceCase{"SettingEnglishOverLocale", "en", {"", "", "", "ru_RU.UTF-8"}, "language.ini"},
        ChoiceCase{"SettingInCapitals", "DE", {}, "language.de.ini"},
        ChoiceCase{"SettingWithoutFileFallsToLocale",
                   "fr",
                   {"", "", "", "ru_RU.UTF-8"},
                   "language.ru.ini"},
        // A value that could name another path is no language at all.
        ChoiceCase{"SettingNamingAPath", "../../etc/x", {}, "language.ini"},
        ChoiceCase{"LocaleNamingAPath", "", {"../x", "", "", "../../x"}, "language.ini"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return p.param.name; });

// The code is the lowercase letters before "_", "." or "@". C and POSIX give "en".
TEST(LocaleLanguage, CodesOfLocaleNames) {
    EXPECT_EQ(LocaleLanguage("de_DE.UTF-8"), "de");
    EXPECT_EQ(LocaleLanguage("ru"), "ru");
    EXPECT_EQ(LocaleLanguage("ast_ES"), "ast");
    EXPECT_EQ(LocaleLanguage("sr@latin"), "sr");
    EXPECT_EQ(LocaleLanguage("C"), "en");
    EXPECT_EQ(LocaleLanguage("POSIX"), "en");
    EXPECT_EQ(LocaleLanguage(""), "");
    // A single letter, a capital letter or a "/" gives an empty code rather than a language.
    EXPECT_EQ(LocaleLanguage("x"), "");
    EXPECT_EQ(LocaleLanguage("De_DE"), "");
    EXPECT_EQ(LocaleLanguage("de/x"), "");
}

} // namespace
