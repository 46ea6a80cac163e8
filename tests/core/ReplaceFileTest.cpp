/*
 * Checks ReplaceFileContents, which writes new content in place of a file. An existing file keeps
 * its mode. A new file gets 0666 less the umask. TFileAccess::OwnerOnly clears the group and other
 * bits. A failure throws std::system_error naming the path and leaves the old content and no extra
 * directory entry. ScopedUmask sets the process umask for one block, and EntriesIn counts what a
 * folder holds.
 */
#include "core/ReplaceFile.h"
#include "support/TestHelpers.h"
#include "tests/core/IniTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>

namespace {

// Counts the entries in a folder, used to prove that no temporary file is left behind.
std::size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

class ScopedUmask {
public:
    // umask returns the previous mask, which is kept here and restored by the destructor.
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

} // namespace

// For new files, 0666 masked by 027 gives 0640, and masked by 022 gives 0644. Existing files
// ignore the umask.
TEST(ReplaceFile, NewContentKeepsTheOldModeOrFollowsTheUmask) {
    struct Case {
        const char* name;
        bool exists;
        mode_t before;
        mode_t umaskValue;
        mode_t after;
    } cases[] = {
        {"private file stays private", true, 0600, 022, 0600},
        {"shared file stays shared", true, 0664, 077, 0664},
        {"new file follows the umask", false, 0, 027, 0640},
        {"new file, usual umask", false, 0, 022, 0644},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir / "settings.ini";
        if (c.exists) {
            WriteFileBytes(path, "old");
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        {
            ScopedUmask mask(c.umaskValue);
            ReplaceFileContents(path.string(), "new content");
        }
        EXPECT_EQ(ReadFileBytes(path), "new content") << c.name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
        EXPECT_EQ(EntriesIn(dir.path()), 1u) << c.name;
    }
}

TEST(ReplaceFile, OwnerOnlyDropsGroupAndOtherBitsOfASharedSecretFile) {
    struct Case {
        const char* name;
        bool exists;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"settings.ini left 0644 by an older run", true, 0644, 0600},
        {"open to everybody", true, 0666, 0600},
        {"read-only stays read-only", true, 0444, 0400},
        {"private stays private", true, 0600, 0600},
        {"new file, however lax the umask", false, 0, 0600},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir / "settings.ini";
        if (c.exists) {
            WriteFileBytes(path, "old");
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        {
            ScopedUmask mask(0);
            ReplaceFileContents(path.string(), "POPPass=secret", TFileAccess::OwnerOnly);
        }
        EXPECT_EQ(ReadFileBytes(path), "POPPass=secret") << c.name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
    }
}

TEST(ReplaceFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    auto path = dir / "settings.ini";
    WriteFileBytes(path, "old content");
    {
        ScopedFileSizeLimit limit(4);
        // The 18-byte content exceeds the 4-byte limit, so the write throws.
        EXPECT_THROW(ReplaceFileContents(path.string(), "longer new content"), std::system_error);
    }
    EXPECT_EQ(ReadFileBytes(path), "old content");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // A folder in the file's place can't be replaced by a file.
    auto folder = dir / "folder.ini";
    std::filesystem::create_directory(folder);
    EXPECT_THROW(ReplaceFileContents(folder.string(), "x"), std::system_error);
    // The folder survives and nothing is added, leaving the file and the folder as the only two
    // entries.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(EntriesIn(dir.path()), 2u);

    try {
        ReplaceFileContents((dir / "missing" / "f.ini").string(), "x");
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        // The message contains the path, and the error code is that of the failed call, ENOENT for
        // the missing folder.
        EXPECT_NE(std::string(e.what()).find("missing/f.ini"), std::string::npos) << e.what();
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

// Content given in pieces is the pieces one after the other; a piece that
// fails to fit leaves the old file, as one whole piece does.
TEST(ReplaceFile, PiecesAreWrittenInOrderOrNotAtAll) {
    TempDir dir;
    auto path = dir / "Headers.dat";
    WriteFileBytes(path, "old content");
    // The pieces concatenate to 2+0+6+1+4 = 13 bytes. The string_view keeps the NUL as a byte, and
    // the empty piece adds nothing.
    ReplaceFileContents(path.string(),
                        {"\xFF\xFE", "", "first ", std::string_view("\0", 1), "last"},
                        TFileAccess::OwnerOnly);
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE"
                                               "first \0last",
                                               13));
    {
        ScopedFileSizeLimit limit(8);
        // The 5-byte first piece fits under the 8-byte limit and the second does not. The old file
        // still stays whole.
        EXPECT_THROW(ReplaceFileContents(path.string(), {"12345", "67890"}), std::system_error);
    }
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE"
                                               "first \0last",
                                               13));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}
