/*
 * Tests file helpers that give POSIX a Windows-style file API: path splitting, existence checks,
 * the read-only attribute, folder creation, FindFirstW/FindNextW searches, command-line access,
 * tree deletion, copying, unique and safe names, and image type sniffing. Each test builds its own
 * tree inside a TempDir. FindAll drives a search in the order callers must follow: FindFirstW,
 * then FindNextW until it returns nonzero, then FindCloseW, which is expected to clear FindHandle.
 * Failures come back as a bool, a returned error code or an exception, and the tests also check
 * that nothing beside the target changed.
 */
#include "core/FileUtils.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Tests build narrow UTF-8 paths, while the functions under test take UTF-16.
std::u16string W(const fs::path& p) {
    return Utf8ToWide(p.string());
}

// Masks with 07777, so a setuid, setgid or sticky bit left behind also shows in the comparison.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Names left in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    // Sorted so results do not depend on the order the folder returns.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry FindFirstW/FindNextW report, by name.
std::map<std::string, TSearchRecW> FindAll(const std::u16string& pattern, int attr, int* first) {
    std::map<std::string, TSearchRecW> found;
    TSearchRecW rec;
    // The first result is handed back so callers can tell an empty match, kNoMoreFiles, from an
    // error.
    int result = FindFirstW(pattern, attr, rec);
    if (first)
        *first = result;
    // The guard caps the loop at 1000 entries, so a search that never signals its end cannot hang
    // the test.
    for (int guard = 0; result == 0 && guard < 1000; ++guard) {
        // Keyed by name, so the map also sorts the entries; a repeated name would overwrite the
        // earlier record.
        found[WideToUtf8(rec.Name)] = rec;
        result = FindNextW(rec);
    }
    // Fails if the guard ended the loop rather than a nonzero result.
    EXPECT_NE(result, 0);
    FindCloseW(rec);
    EXPECT_EQ(rec.FindHandle, nullptr);
    return found;
}

// A file that exists but that no one, not even root, can open: a socket.
void MakeSocketFile(const fs::path& p) {
    // The socket is closed at once; only the socket file left at the bound path matters.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = p.string();
    // sun_path is a fixed array, and the zeroed addr supplies the terminator only if the name is
    // shorter than it.
    ASSERT_LT(name.size(), sizeof(addr.sun_path));
    std::copy(name.begin(), name.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
}

} // namespace

// The folder part is everything before the last slash, which is dropped unless it is the root or
// follows another slash, so /b.txt gives / and a//b gives a//; the extension starts at the last
// dot of the name, so .profile is all extension and name. ends in a one-character one.
TEST(FilePaths, SplitAtTheLastSlash) {
    struct Case {
        const char16_t* path;
        const char16_t* dir;
        const char16_t* name;
        const char16_t* ext;
    } cases[] = {
        {u"/a/b.txt", u"/a", u"b.txt", u".txt"},
        {u"/b.txt", u"/", u"b.txt", u".txt"},
        {u"/", u"/", u"", u""},
        {u"b.txt", u"", u"b.txt", u".txt"},
        {u"", u"", u"", u""},
        {u"/a.b/c", u"/a.b", u"c", u""},
        {u"/a/b/", u"/a/b", u"", u""},
        {u"a//b", u"a//", u"b", u""},
        {u"/a/archive.tar.gz", u"/a", u"archive.tar.gz", u".gz"},
        {u"/a/.profile", u"/a", u".profile", u".profile"},
        {u"/a/name.", u"/a", u"name.", u"."},
        {u"C:a.txt", u"", u"C:a.txt", u".txt"}, // ":" is an ordinary character
        {u"/a/b:c", u"/a", u"b:c", u""},
        {u"/дом/письмо.eml", u"/дом", u"письмо.eml", u".eml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U8(ExtractFileDirW(c.path)), U8(c.dir)) << U8(c.path);
        EXPECT_EQ(U8(ExtractFileNameW(c.path)), U8(c.name)) << U8(c.path);
        EXPECT_EQ(U8(ExtractFileExtW(c.path)), U8(c.ext)) << U8(c.path);
    }
}

// Both checks follow links, so a link counts as its target and a broken link as neither; a
// trailing slash on a folder is accepted and * is taken literally.
TEST(FileTests, FileAndFolderAreTellApart) {
    TempDir dir;
    WriteFileBytes(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link-to-file");
    fs::create_symlink(dir / "folder", dir / "link-to-folder");
    fs::create_symlink(dir / "missing", dir / "broken-link");
    WriteFileBytes(dir / "письмо.txt", "x");
    struct Case {
        std::u16string path;
        bool file;
        bool folder;
    } cases[] = {
        {W(dir / "file"), true, false},           {W(dir / "folder"), false, true},
        {W(dir / "folder") + u"/", false, true},  {W(dir / "link-to-file"), true, false},
        {W(dir / "link-to-folder"), false, true}, {W(dir / "broken-link"), false, false},
        {W(dir / "missing"), false, false},       {W(dir / "file") + u"/x", false, false},
        {W(dir / "fil*"), false, false}, // no wildcard search behind the test
        {W(dir / "письмо.txt"), true, false},     {u"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExistsW(c.path), c.file) << U8(c.path);
        EXPECT_EQ(DirectoryExistsW(c.path), c.folder) << U8(c.path);
    }
}

TEST(SetFileAttrW, ReadOnlyIsTheWriteBits) {
    TempDir dir;
    fs::path file = dir / "f";
    WriteFileBytes(file, "x");
    ::chmod(file.c_str(), 0664);
    struct Step {
        int attr;
        bool result;
        mode_t mode;
    } steps[] = {
        {faReadOnly, true, 0444},
        {faReadOnly | faHidden, true, 0444},
        {faArchive, true, 0644},
        {faHidden | faSysFile, true, 0644}, // no effect
        {faReadOnly | faArchive, true, 0444},
        {0, true, 0644},
    };
    // Only faReadOnly moves the mode: set, it clears every write bit; cleared, it adds back owner
    // write only, so 0664 returns as 0644; hidden, system and archive change nothing.
    for (const auto& s : steps) {
        EXPECT_EQ(SetFileAttrW(W(file), s.attr), s.result) << s.attr;
        EXPECT_EQ(ModeOf(file), s.mode) << s.attr;
    }
    // A missing file or an empty path returns false instead of throwing.
    EXPECT_FALSE(SetFileAttrW(W(dir / "missing"), faArchive));
    EXPECT_FALSE(SetFileAttrW(u"", faArchive));

    // The read-only bit round-trips through a folder search.
    SetFileAttrW(W(file), faReadOnly);
    int first = -1;
    // A search adds faArchive to a regular file, so the result is faReadOnly | faArchive.
    auto found = FindAll(W(dir / "*"), faAnyFile, &first);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(found["f"].Attr, faReadOnly | faArchive);
}

TEST(ForceDirectoriesW, EmptyPathRaises) {
    try {
        ForceDirectoriesW(u"");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is checked, not just the type.
        EXPECT_NE(std::string(e.what()).find("Unable to create directory"), std::string::npos);
    }
    // The private variant raises the same way on an empty path.
    EXPECT_THROW(ForcePrivateDirectoriesW(u""), std::runtime_error);
}

TEST(ForceDirectoriesW, CreatesEveryMissingFolder) {
    TempDir dir;
    WriteFileBytes(dir / "file", "x");
    struct Case {
        std::u16string path;
        bool result;
        const char* mustExist;
    } cases[] = {
        {W(dir / "a"), true, "a"},
        {W(dir / "b/c/d"), true, "b/c/d"},
        {W(dir / "e/f") + u"/", true, "e/f"},
        {W(dir / "g//h"), true, "g/h"},
        {W(dir / "b/./i/../j"), true, "b/j"},
        {W(dir / "b/c/d"), true, "b/c/d"}, // exists already
        {dir.wide(), true, ""},
        {u"/", true, ""},
        {W(dir / "file/sub"), false, nullptr}, // a file is in the way
        {W(dir / "file"), false, nullptr},
    };
    // Paths are normalized: doubled slashes and dot segments collapse and .. climbs, so b/./i/../j
    // yields b/j; folders that already exist, the TempDir itself and the root count as success,
    // and a file anywhere on the path gives false.
    for (const auto& c : cases) {
        EXPECT_EQ(ForceDirectoriesW(c.path), c.result) << U8(c.path);
        if (c.mustExist) {
            EXPECT_TRUE(fs::is_directory(dir / c.mustExist)) << c.mustExist;
        }
    }
    // A failed call must not replace or remove the file that blocked it.
    EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

TEST(ForceDirectoriesW, RelativePathUnderTheWorkingFolder) {
    TempDir dir;
    fs::path old = fs::current_path();
    // Results are held in locals and checked only after the working folder is restored, so no
    // check runs while it is changed.
    fs::current_path(dir.path());
    bool made = ForceDirectoriesW(u"rel/sub");
    bool single = ForceDirectoriesW(u"x");
    fs::current_path(old);
    EXPECT_TRUE(made);
    EXPECT_TRUE(single);
    EXPECT_TRUE(fs::is_directory(dir / "rel/sub"));
    EXPECT_TRUE(fs::is_directory(dir / "x"));
}

TEST(ForceDirectoriesW, PrivateFoldersAreOwnerOnly) {
    TempDir dir;
    fs::create_directory(dir / "existing");
    ::chmod((dir / "existing").c_str(), 0755);
    // Only folders this call creates get 0700; the existing parent keeps its mode.
    ASSERT_TRUE(ForcePrivateDirectoriesW(W(dir / "existing/UserData/Temp")));
    EXPECT_EQ(ModeOf(dir / "existing"), 0755u); // left as it was
    EXPECT_EQ(ModeOf(dir / "existing/UserData"), 0700u);
    EXPECT_EQ(ModeOf(dir / "existing/UserData/Temp"), 0700u);
}

TEST(FindFirstW, LoopsOverMatchingEntries) {
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "abc");
    WriteFileBytes(dir / "b.dat", "");
    WriteFileBytes(dir / "noext", "1");
    WriteFileBytes(dir / ".hidden", "12");
    WriteFileBytes(dir / "ro.txt", "1");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / ".hiddendir");

    using Names = std::vector<std::string>;
    struct Case {
        const char* mask;
        int attr;
        Names names;
    } cases[] = {
        {"*", faAnyFile, {".hidden", ".hiddendir", "a.txt", "b.dat", "noext", "ro.txt", "sub"}},
        {"*.*", faAnyFile, {".hidden", ".hiddendir", "a.txt", "b.dat", "noext", "ro.txt", "sub"}},
        {"*", 0, {"a.txt", "b.dat", "noext", "ro.txt"}},
        {"*", faReadOnly | faArchive, {"a.txt", "b.dat", "noext", "ro.txt"}},
        {"*", faDirectory, {"a.txt", "b.dat", "noext", "ro.txt", "sub"}},
        {"*", faHidden, {".hidden", "a.txt", "b.dat", "noext", "ro.txt"}},
        {"*.txt", faAnyFile, {"a.txt", "ro.txt"}},
        {"?.*", faAnyFile, {"a.txt", "b.dat"}},
        {"*o*", faAnyFile, {"noext", "ro.txt"}},
        {"a.txt", faAnyFile, {"a.txt"}},
        {"A.TXT", faAnyFile, {}}, // names are case-sensitive here
        {"*.none", faAnyFile, {}},
    };
    // Attr 0 lists plain files only; faDirectory adds folders, faHidden adds dot-named files, and
    // .hiddendir appears only with faAnyFile; faReadOnly and faArchive do not filter, as ro.txt
    // shows up with attr 0; *.* also matches names without a dot.
    for (const auto& c : cases) {
        int first = -1;
        auto found = FindAll(W(dir / c.mask), c.attr, &first);
        Names names;
        for (const auto& [name, rec] : found)
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.mask << " " << c.attr;
        // kNoMoreFiles, not an errno value, is the first result when nothing matches.
        EXPECT_EQ(first, c.names.empty() ? kNoMoreFiles : 0) << c.mask;
    }

    int first = -1;
    auto all = FindAll(W(dir / "*"), faAnyFile, &first);
    struct Expect {
        const char* name;
        int attr;
        int64_t size;
    } expects[] = {
        {"a.txt", faArchive, 3},
        {"b.dat", faArchive, 0},
        {".hidden", faArchive | faHidden, 2},
        {"ro.txt", faArchive | faReadOnly, 1},
        {"sub", faDirectory, 0},
        {".hiddendir", faDirectory | faHidden, 0},
    };
    for (const auto& e : expects) {
        // Attributes come from the entry: faArchive for the regular files here, faReadOnly when
        // write bits are clear, faHidden for a leading dot, and folders report size 0.
        EXPECT_EQ(all[e.name].Attr, e.attr) << e.name;
        EXPECT_EQ(all[e.name].Size, e.size) << e.name;
        EXPECT_EQ(U8(all[e.name].Name), e.name);
    }
    // faAnyFile leaves nothing excluded.
    EXPECT_EQ(all["a.txt"].ExcludeAttr, 0);
}

TEST(FindFirstW, ExcludeAttrIsWhatTheMaskLeftOut) {
    TempDir dir;
    WriteFileBytes(dir / "f", "");
    struct Case {
        int attr;
        int exclude;
    } cases[] = {
        {faAnyFile, 0},
        {0, faHidden | faSysFile | faVolumeID | faDirectory},
        {faDirectory, faHidden | faSysFile | faVolumeID},
        {faReadOnly | faArchive, faHidden | faSysFile | faVolumeID | faDirectory},
    };
    // ExcludeAttr holds the hidden, system, volume and directory bits the mask did not ask for;
    // faReadOnly and faArchive are not part of it.
    for (const auto& c : cases) {
        TSearchRecW rec;
        ASSERT_EQ(FindFirstW(W(dir / "*"), c.attr, rec), 0);
        EXPECT_EQ(rec.ExcludeAttr, c.exclude) << c.attr;
        FindCloseW(rec);
    }
}

TEST(FindFirstW, ErrorsAreReturnedNotThrown) {
    TempDir dir;
    WriteFileBytes(dir / "file", "");
    struct Case {
        std::u16string pattern;
        int result;
    } cases[] = {
        {W(dir / "missing/*"), ENOENT},
        {W(dir / "file/*"), ENOTDIR},
        {W(dir / "*.none"), kNoMoreFiles},
        {dir.wide() + u"/", kNoMoreFiles}, // no name to match
    };
    // Errors come back as errno values; a name part with no match, or none at all, gives
    // kNoMoreFiles, and in every case the handle stays null, FindNextW keeps failing and
    // FindCloseW may still be called.
    for (const auto& c : cases) {
        TSearchRecW rec;
        EXPECT_EQ(FindFirstW(c.pattern, faAnyFile, rec), c.result) << U8(c.pattern);
        EXPECT_EQ(rec.FindHandle, nullptr);
        EXPECT_NE(FindNextW(rec), 0); // a failed search stays failed
        FindCloseW(rec);
    }
}

TEST(FindFirstW, TimeIsPackedDosLocalTimeAndSizeIs64Bit) {
    // EST5 is five hours behind UTC with no daylight-saving rule, so no expected local time
    // shifts.
    ScopedEnv tz("TZ", "EST5");
    TempDir dir;
    struct Case {
        const char* name;
        time_t mtime;
        // High half: years since 1980 from bit 9, month from bit 5, day in bits 0 to 4; low half:
        // hour from bit 11, minute from bit 5, seconds halved in bits 0 to 4.
        int32_t dos;
    } cases[] = {
        // 2024-03-05 14:07:09 UTC is 09:07:09 at UTC-5; seconds halve to 4.
        {"recent", 1709647629,
         static_cast<int32_t>(((44u << 9 | 3u << 5 | 5u) << 16) | (9u << 11 | 7u << 5 | 4u))},
        // Before 1980: the earliest DOS date.
        {"old", 86400, static_cast<int32_t>((1u << 5 | 1u) << 16)},
        // 2051-01-01 00:00 local: past 2043 the packed value has its sign bit set.
        {"late", 2556162000,
         static_cast<int32_t>(((71u << 9 | 1u << 5 | 1u) << 16) | (0u << 11 | 0u << 5 | 0u))},
    };
    for (const auto& c : cases) {
        fs::path p = dir / c.name;
        WriteFileBytes(p, "");
        // utimensat takes access time then modification time, and both are set to the same value.
        timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        TSearchRecW rec;
        ASSERT_EQ(FindFirstW(W(p), faAnyFile, rec), 0) << c.name;
        EXPECT_EQ(rec.Time, c.dos) << c.name << std::hex << " got " << rec.Time;
        FindCloseW(rec);
    }

    // A sparse file past 4 GiB keeps its full size.
    fs::path big = dir / "big";
    WriteFileBytes(big, "");
    // resize_file makes the file sparse, so 5 GiB takes no disk space; Size must not be cut to 32
    // bits.
    fs::resize_file(big, 5LL << 30);
    TSearchRecW rec;
    ASSERT_EQ(FindFirstW(W(big), faAnyFile, rec), 0);
    EXPECT_EQ(rec.Size, 5LL << 30);
    FindCloseW(rec);
}

TEST(ParamStrW, ProgramPathAndArguments) {
    std::string a1 = "--first", a2 = "второй";
    char* argv[] = {const_cast<char*>("prog"), a1.data(), a2.data(), nullptr};
    // argv ends with a null pointer after argc entries, as in main.
    SetCommandLine(3, argv);
    // Index 0 ignores argv[0] and gives the canonical path of the running executable.
    EXPECT_EQ(WideToUtf8(ParamStrW(0)), fs::canonical("/proc/self/exe").string());
    struct Case {
        int index;
        const char16_t* arg;
    } cases[] = {{1, u"--first"}, {2, u"второй"}, {3, u""}, {100, u""}, {-1, u""}};
    for (const auto& c : cases)
        EXPECT_EQ(U8(ParamStrW(c.index)), U8(c.arg)) << c.index;
    // Clearing the command line leaves argument 1 empty, so later tests see no arguments from this
    // one.
    SetCommandLine(0, nullptr);
    EXPECT_EQ(U8(ParamStrW(1)), "");
}

TEST(DeleteFolder, RemovesTheWholeTreeWhateverItsPermissions) {
    TempDir dir;
    fs::path root = dir / "Temp";
    fs::create_directories(root / "a/b/c");
    WriteFileBytes(root / "top.txt", "x");
    WriteFileBytes(root / ".hidden", "x");
    WriteFileBytes(root / "a/ro.txt", "x");
    ::chmod((root / "a/ro.txt").c_str(), 0444);
    WriteFileBytes(root / "a/b/c/deep", "x");
    fs::create_directories(root / "locked");
    WriteFileBytes(root / "locked/inside", "x");
    ::chmod((root / "locked").c_str(), 0500); // Windows-style read-only folder
    fs::create_directories(root / "empty");

    // The tree holds a folder whose write bit is clear, so its entry cannot be unlinked until the
    // deletion gets past that; the read-only file in a writable folder can be unlinked as it is.
    DeleteFolder(W(root));
    EXPECT_FALSE(fs::exists(root));
    // The parent is empty afterward, so nothing was left beside the tree either.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

TEST(DeleteFolder, NeverFollowsALink) {
    TempDir dir;
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside/keep", "x");
    WriteFileBytes(dir / "outside-file", "x");
    fs::create_directories(dir / "Temp");
    fs::create_directory_symlink(dir / "outside", dir / "Temp/link-dir");
    fs::create_symlink(dir / "outside-file", dir / "Temp/link-file");
    fs::create_directory_symlink(dir / "outside", dir / "link-root");

    // Links inside the tree are removed as links, and their targets keep their contents.
    DeleteFolder(W(dir / "Temp"));
    EXPECT_FALSE(fs::exists(dir / "Temp"));
    // A root that is itself a link is unlinked, not emptied.
    DeleteFolder(W(dir / "link-root"));
    EXPECT_FALSE(fs::is_symlink(dir / "link-root"));
    EXPECT_TRUE(fs::exists(dir / "outside/keep"));
    EXPECT_TRUE(fs::exists(dir / "outside-file"));
}

TEST(DeleteFolder, MissingFolderOrAFileIsLeftAlone) {
    TempDir dir;
    WriteFileBytes(dir / "file", "x");
    // A missing path, a plain file and an empty path return without effect or exception.
    DeleteFolder(W(dir / "missing"));
    DeleteFolder(W(dir / "file"));
    DeleteFolder(u"");
    EXPECT_TRUE(fs::exists(dir / "file"));
}

TEST(CopyFileTo, CopiesAndReplaces) {
    TempDir dir;
    // CR LF, NUL and 0xFF check that bytes are copied exactly; the explicit length keeps the NUL.
    WriteFileBytes(dir / "src", std::string("line\r\n\0\xFF", 8));
    WriteFileBytes(dir / "old", "previous, longer content");
    ::chmod((dir / "old").c_str(), 0444);
    struct Case {
        const char* target;
    } cases[] = {{"copy"}, {"new/sub/copy"}, {"old"}, {"src-again"}};
    for (const auto& c : cases) {
        // Targets cover a new file, missing parent folders, a read-only file with longer content
        // that must shrink to the source, and a second copy.
        CopyFileTo(W(dir / "src"), W(dir / c.target));
        EXPECT_EQ(ReadFileBytes(dir / c.target), std::string("line\r\n\0\xFF", 8)) << c.target;
    }
    // Copying a file onto itself keeps it whole.
    CopyFileTo(W(dir / "src"), W(dir / "src"));
    // Copying onto itself must not truncate the source before it is read.
    EXPECT_EQ(ReadFileBytes(dir / "src"), std::string("line\r\n\0\xFF", 8));
    // Nothing but the copies is left behind.
    EXPECT_EQ(Listing(dir.path()),
              (std::vector<std::string>{"copy", "new", "old", "src", "src-again"}));
    EXPECT_EQ(Listing(dir / "new/sub"), std::vector<std::string>{"copy"});
}

TEST(CopyFileTo, AFailedCopyLeavesTheTargetAsItWas) {
    TempDir dir;
    WriteFileBytes(dir / "target", "keep me");
    fs::create_directory(dir / "folder-target");
    WriteFileBytes(dir / "src", "data");
    MakeSocketFile(dir / "socket");
    struct Case {
        std::u16string source;
        std::u16string target;
    } cases[] = {
        {W(dir / "missing"), W(dir / "target")},
        {W(dir / "socket"), W(dir / "target")},          // exists, can't be opened
        {u"/proc/self/mem", W(dir / "target")},          // opens, fails while reading
        {W(dir / "src"), W(dir / "folder-target")},      // rename onto a folder fails
        {W(dir / "folder-target"), W(dir / "target")},   // a folder is no source
        {W(dir / "src"), W(dir / "target/under-a-file")} // no folder can be made there
    };
    // Each failing source or target must leave target reading keep me.
    for (const auto& c : cases) {
        CopyFileTo(c.source, c.target);
        EXPECT_EQ(ReadFileBytes(dir / "target"), "keep me") << U8(c.source);
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder-target"));
    EXPECT_TRUE(fs::is_empty(dir / "folder-target"));
    // No temporary file from a failed copy is left in the folder.
    EXPECT_EQ(Listing(dir.path()),
              (std::vector<std::string>{"folder-target", "socket", "src", "target"}));
}

TEST(UniqueFolderName, FirstFreeNumber) {
    struct Case {
        std::vector<const char*> folders;
        std::vector<const char*> files;
        const char* result;
    } cases[] = {
        {{}, {}, "X"},
        {{"X"}, {}, "X (1)"},
        {{"X", "X (1)"}, {}, "X (2)"},
        {{"X", "X (2)"}, {}, "X (1)"},
        {{}, {"X"}, "X"},            // a file does not count
        {{"X"}, {"X (1)"}, "X (1)"}, // nor here
        {{"X", "X (1)", "X (2)", "X (3)"}, {}, "X (4)"},
    };
    // The first number no folder uses is picked, so the gap at (1) is reused; files with those
    // names are ignored, and the bare name comes back when no folder has it.
    for (const auto& c : cases) {
        TempDir dir;
        for (const char* f : c.folders)
            fs::create_directory(dir / f);
        for (const char* f : c.files)
            WriteFileBytes(dir / f, "");
        EXPECT_EQ(U8(UniqueFolderName(W(dir / "X"))), (dir / c.result).string());
    }
}

TEST(SafeFileName, ReplacesWhatAFileNameCannotHold) {
    struct Case {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"report.pdf", u"report.pdf"},
        {u"a\"b|c*d/e:f<g>h?i\\j", u"a_b_c_d_e_f_g_h_i_j"},
        {u"tab\there\x01\x1F\0x"s, u"tab_here___x"},
        {u"Отчёт 2024.docx", u"Отчёт 2024.docx"},
        {u"../../etc/passwd", u".._.._etc_passwd"},
        {u".", u"_"},
        {u"..", u"__"},
        {u"...", u"..."},
        {u"", u""},
    };
    // Each reserved character and each control character, NUL included, becomes an underscore, so
    // slashes cannot climb folders; a name of one or two dots becomes all underscores, while three
    // dots stay.
    for (const auto& c : cases)
        EXPECT_EQ(U8(SafeFileName(c.in)), U8(c.out)) << U8(c.in);
}

TEST(ImageMimeType, JudgedByTheFirstBytes) {
    TempDir dir;
    struct Case {
        std::string bytes;
        const char* type;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0\x00"s, "image/jpeg"},
        {"BM\x36\x00\x00\x00"s, "image/bmp"},
        {"GIF89a", "image/gif"},
        {"GIF87a", "image/gif"},
        {"\x89PNG\r\n\x1A\n", "image/png"},
        {"\x89PNG\x00"s, "image/png"},
        {"GIF8", ""},     // 4 bytes are too few
        {"\xFF\xD8", ""}, // so are 2
        {"", ""},
        {"GIF7a", ""},
        {"<svg>", ""},
        {"\x89PNX\x00"s, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A fresh file per case, named by its index.
        fs::path p = dir / ("f" + std::to_string(i++));
        WriteFileBytes(p, c.bytes);
        // Only the leading signature counts: PNG needs its first four bytes and GIF all six, and a
        // file shorter than the signature gives empty text, as do a missing file and a folder.
        EXPECT_EQ(ImageMimeType(W(p)), c.type) << c.bytes.size();
    }
    EXPECT_EQ(ImageMimeType(W(dir / "missing")), "");
    EXPECT_EQ(ImageMimeType(W(dir.path())), ""); // a folder is no file
}

TEST(ImageMimeType, RaisesWhenTheFileCannotBeOpened) {
    TempDir dir;
    MakeSocketFile(dir / "socket");
    // A file that exists but cannot be opened raises std::system_error, whereas a missing file
    // gives empty text.
    EXPECT_THROW(ImageMimeType(W(dir / "socket")), std::system_error);
    // Without read permission; root reads it anyway.
    WriteFileBytes(dir / "locked", "GIF89a");
    ::chmod((dir / "locked").c_str(), 0);
    // Root reads past permission bits, so this check runs only for other users.
    if (::geteuid() != 0) {
        EXPECT_THROW(ImageMimeType(W(dir / "locked")), std::system_error);
    }
}
