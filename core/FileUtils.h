#pragma once
// File and folder operations on wide paths, the way the rest of the program
// asks for them. Paths use "/" as the separator; ":" is an ordinary file-name
// character here (there are no drive letters), so only "/" splits a path.
// File names on disk are taken as UTF-8.
//
// Attributes map onto POSIX permissions: "read-only" means no write
// permission bit is set; "hidden" means the name starts with "."; system and
// volume-label bits never occur.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int faReadOnly = 1;
inline constexpr int faHidden = 2;
inline constexpr int faSysFile = 4;
inline constexpr int faVolumeID = 8;
inline constexpr int faDirectory = 16;
inline constexpr int faArchive = 32;
inline constexpr int faAnyFile = 63;

// What FindFirstW returns when nothing matches and FindNextW at the end.
inline constexpr int kNoMoreFiles = ENOENT;

// True for an existing entry that is not a folder (symbolic links followed).
bool FileExistsW(const std::u16string& path);
bool DirectoryExistsW(const std::u16string& path);

// "/a/b.txt" -> "/a"; "/b.txt" -> "/"; "b.txt" -> "". A last "/" that
// follows another "/" is kept.
std::u16string ExtractFileDirW(const std::u16string& path);
// Everything after the last "/".
std::u16string ExtractFileNameW(const std::u16string& path);
// From the last "." of the file name on, dot included; empty when the name
// has no ".".
std::u16string ExtractFileExtW(const std::u16string& path);

// faReadOnly clears every write permission bit; without it the owner's write
// bit is set again. Hidden, system and the other bits have no effect here.
// False when the entry does not exist or its permissions can't be changed.
bool SetFileAttrW(const std::u16string& path, int attr);

// Creates every missing folder of the path; true when the folder exists at
// the end. Throws std::runtime_error("Unable to create directory") for an
// empty path; every other failure is a false result.
bool ForceDirectoriesW(const std::u16string& path);
// The same, but the folders it creates are readable by their owner only
// (user data, temporary files).
bool ForcePrivateDirectoriesW(const std::u16string& path);

struct TFindState;

// One entry found by FindFirstW/FindNextW.
struct TSearchRecW {
    int32_t Time = 0;    // last write, local time, packed DOS date (high word) and time
    int64_t Size = 0;    // bytes; 0 for a folder
    int Attr = 0;        // fa* bits
    std::u16string Name; // without its folder
    int ExcludeAttr = 0; // of faHidden, faSysFile, faVolumeID, faDirectory: those not asked for
    std::shared_ptr<TFindState> FindHandle; // empty after FindCloseW
};

// Searches the folder of `pattern` for names matching its last component
// ("*" and "?" wildcards, "*.*" meaning every name; case-sensitive as the
// file system is). "." and ".." are never reported. Entries carrying an
// attribute of ExcludeAttr are skipped. Returns 0 with `rec` filled, or an
// errno value: kNoMoreFiles when nothing (more) matches, another code when
// the folder can't be read. Call FindCloseW after a successful FindFirstW.
int FindFirstW(const std::u16string& pattern, int attr, TSearchRecW& rec);
int FindNextW(TSearchRecW& rec);
void FindCloseW(TSearchRecW& rec);

// Keeps the command line for ParamStrW; main() calls it first thing.
void SetCommandLine(int argc, char** argv);
// 0: full path of the running program file; n >= 1: the n-th argument, empty
// when there is none.
std::u16string ParamStrW(int index);

// Deletes a folder with everything in it, as far as it can; never throws.
// A symbolic link is removed itself, never followed.
void DeleteFolder(const std::u16string& path);

// Copies source over target, creating the target's folder when needed; never
// throws and does not report failure. The copy is written next to the target
// and renamed over it, so a crash or a full disk leaves either the old target
// or the complete new one.
void CopyFileTo(const std::u16string& source, const std::u16string& target);

// The path, or the path + " (n)" with the first n from 1 that names no
// existing folder. Files do not count.
std::u16string UniqueFolderName(const std::u16string& path);

// Replaces control characters and " | * / : < > ? \ by "_"; "." and ".."
// become "_" and "__" so the result always names an entry inside its folder.
std::u16string SafeFileName(const std::u16string& name);

// "image/jpeg", "image/bmp", "image/gif" or "image/png" judged by the first
// bytes; empty when the file is missing, 4 bytes or shorter, or unknown.
// Throws std::system_error when the file exists but can't be read.
std::string ImageMimeType(const std::u16string& path);
