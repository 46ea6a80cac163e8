#pragma once
// The language file: every text the program shows, looked up by a section
// per window and a key per control. Opened once at start, read by the main
// thread and by the worker thread, never written, closed at exit.
//
// Thread rule: OpenLanguageFile and CloseLanguageFile run on the main thread
// while no worker runs. In between, any thread may read: every index is built
// when the file is loaded, so a read changes nothing and needs no lock.

#include "core/MemIniFileW.h"

#include <string>

// Null until OpenLanguageFile, and again after CloseLanguageFile.
extern TMemIniFileW* LanguageFile;

// Loads the file (usually AppDir + "/Data/language.ini"), replacing any file
// opened before. A missing or unreadable file gives an empty language file:
// every text is then empty (or the caller's default).
void OpenLanguageFile(const std::u16string& path);
void CloseLanguageFile();

// LanguageFile->ReadString(section, key, def), or def when no file is open.
std::u16string Lang(const std::u16string& section, const std::u16string& key,
                    const std::u16string& def = std::u16string());
