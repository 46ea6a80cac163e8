#pragma once
// Which language file the program opens: the one the user chose with the
// key Language of [Main] in settings.ini ("en", "ru", "de"), else the one of
// the user's locale, else the English language.ini. The translations lie
// beside it as language.<code>.ini. Plain functions, any thread.

#include <string>

// The locale variables, in the order they count: LANGUAGE (a list of
// languages separated by ":", GNU's preference list), then the first set of
// LC_ALL, LC_MESSAGES and LANG.
struct TLocaleVariables {
    std::string Language;
    std::string LcAll;
    std::string LcMessages;
    std::string Lang;
};

// The process's own locale variables.
TLocaleVariables CurrentLocaleVariables();

// The language code of a locale name: "de_AT.UTF-8@euro" gives "de", "C"
// and "POSIX" give "en"; an empty or malformed name gives "".
std::string LocaleLanguage(const std::string& locale);

// The file to open in `dataDir`. `setting` is the value of [Main] Language
// (empty when not set); a setting or locale naming a language without a
// file of its own counts as not given. LANGUAGE counts unless the locale
// (the first set of LC_ALL, LC_MESSAGES and LANG) is "C" or "POSIX", as
// gettext has it.
std::u16string ChooseLanguageFile(const std::u16string& dataDir, const std::string& setting,
                                  const TLocaleVariables& locale);

// ChooseLanguageFile for DataDir, the settings file and this process.
std::u16string UserLanguageFile();
