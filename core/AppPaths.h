#pragma once
// The folders every path of the program is built from, set once at start-up
// on the main thread before any worker runs, and read everywhere afterwards.
// Paths use "/" and carry no trailing "/" (except the root folder itself).

#include <string>

// The folder of the running program file.
extern std::u16string AppDir;
// Per-user state: settings.ini, the seen-identifier and signature files, the
// incoming store, temporary files. AppDir + "/UserData" where that folder is
// writable or can be created there (a program unpacked into a folder of its
// own), otherwise $XDG_DATA_HOME/ostrel/UserData (~/.local/share/...), as for
// a program installed into a system folder.
extern std::u16string UserDataDir;
// The program's own data (language file, mail-server directory, help page):
// AppDir + "/Data" when present, else the installed <prefix>/share/ostrel/Data
// beside <prefix>/bin; AppDir + "/Data" when neither exists.
extern std::u16string DataDir;

// The folder DataDir is for a program file in appDir; creates nothing.
std::u16string ProgramDataDirFor(const std::u16string& appDir);

// Sets the three folders for the running program file (/proc/self/exe).
void InitAppPaths();
// The same for a program file in the given folder.
void InitAppPathsFor(const std::u16string& appDir);

// Creates UserDataDir, readable by its owner only, when it is missing; true
// when it exists afterwards. Called before anything is written there.
bool EnsureUserDataDir();

// Called once at start, on the main thread: creates UserDataDir when it is
// missing and makes it, and its Incoming and Temp folders where they exist,
// owner-only (0700), however an older run or the user left them. Folders of
// another owner are left alone.
void SecureUserDataDir();

// UserDataDir + "/settings.ini".
std::u16string SettingsFileName();

// Why settings.ini can't be used at start, as a sentence naming the file
// (UTF-8); empty when it is a regular file that can be opened for reading,
// or missing. A folder, a FIFO or a file that can't be opened in its place
// would otherwise end the start in an uncaught error or a hang.
std::string SettingsFileProblem();

// Sets the 8-bit code page: the one the user's locale implies, unless
// "CodePage" in "Main" of settings.ini names another one iconv knows.
void ApplyCodePageSetting();
