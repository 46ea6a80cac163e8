/*
 * Holds the single process-wide language file and looks texts up in it, falling back to the
 * caller's default when none is open.
 */
#include "core/LanguageFile.h"

#include <system_error>

TMemIniFileW* LanguageFile = nullptr;

void OpenLanguageFile(const std::u16string& path) {
    CloseLanguageFile();
    TMemIniFileW* file;
    try {
        file = new TMemIniFileW(path);
    } catch (const std::system_error&) {
        // Unreadable: the program still works, with empty captions.
        file = new TMemIniFileW(u"");
    }
    // Indexes are built before the pointer is published, so no later read has to build one.
    file->BuildAllIndexes();
    LanguageFile = file;
}

void CloseLanguageFile() {
    delete LanguageFile;
    LanguageFile = nullptr;
}

std::u16string Lang(const std::u16string& section, const std::u16string& key,
                    const std::u16string& def) {
    return LanguageFile ? LanguageFile->ReadString(section, key, def) : def;
}
