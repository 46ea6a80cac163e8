/*
 * Provides wide-path file helpers over POSIX and std::filesystem, converting each path to a UTF-8
 * native name just before the system call. FindFirstW, FindNextW and FindCloseW form a directory
 * search whose iterator, folder and mask live in a TFindState shared through the record's
 * FindHandle. FindFirstW must run first, and once the handle is dropped FindNextW returns EBADF.
 * The remaining functions split paths, create folder chains, delete trees, copy a file through a
 * temporary name, keep the command line, and derive file names and image types.
 */
#include "core/FileUtils.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Holds the state of one search and is kept alive by TSearchRecW::FindHandle, so copies of a
// record share one position.
struct TFindState {
    fs::directory_iterator it;
    std::string folder; // native, for stat of each entry
    std::u16string mask;
};

namespace {

std::string Native(const std::u16string& path) {
    return WideToUtf8(path);
}

bool Stat(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

// "*" and "?" wildcards over whole names; iterative with one back-track
// point, so no pattern takes more than linear passes over the name.
bool MatchesMask(std::u16string_view name, std::u16string_view mask) {
    // "*.*" matches every name, even one with no dot.
    if (mask == u"*.*")
        return true;
    // starM and starN remember the last "*" and where its match began. On a mismatch the "*"
    // absorbs one more character: for mask "*c" and name "abc" it retries at n=1, then n=2, where
    // "c" matches.
    size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM != std::u16string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing "*"s match the empty rest of the name.
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// Packed DOS date (high word) and time (low word); dates outside 1980-2107
// are clamped to the nearest end the format can hold.
int32_t DosDateTime(time_t t) {
    struct tm lt {};
    // Times localtime_r cannot convert, and times before 1980, become 1980-01-01 00:00: year
    // offset 0, month 1 at bit 5, day 1.
    if (!localtime_r(&t, &lt) || lt.tm_year < 80)
        return static_cast<int32_t>((1u << 5 | 1u) << 16); // 1980-01-01 00:00
    // tm_year 207 is 2107. Later times become 2107-12-31 23:59:58, the last value the two-second
    // field can hold.
    if (lt.tm_year > 207)
        lt = tm{
            .tm_sec = 58, .tm_min = 59, .tm_hour = 23, .tm_mday = 31, .tm_mon = 11, .tm_year = 207};
    // The date word holds years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits
    // 0-4. The time word holds the hour in bits 11-15, the minute in bits 5-10 and halved seconds
    // in bits 0-4, so 59 s is stored as 29.
    uint32_t date = static_cast<uint32_t>(lt.tm_year - 80) << 9 |
                    static_cast<uint32_t>(lt.tm_mon + 1) << 5 | static_cast<uint32_t>(lt.tm_mday);
    uint32_t time = static_cast<uint32_t>(lt.tm_hour) << 11 |
                    static_cast<uint32_t>(lt.tm_min) << 5 | static_cast<uint32_t>(lt.tm_sec / 2);
    return static_cast<int32_t>(date << 16 | time);
}

// Advances to the next entry that matches the mask and carries no excluded
// attribute; fills rec from it.
int NextMatch(TSearchRecW& rec, bool first) {
    TFindState& state = *rec.FindHandle;
    std::error_code ec;
    // FindFirstW passes first=true to keep the entry the new iterator already points at.
    if (!first)
        state.it.increment(ec);
    for (; !ec && state.it != fs::directory_iterator(); state.it.increment(ec)) {
        std::string fileName = state.it->path().filename().string();
        std::u16string name = Utf8ToWide(fileName);
        if (!MatchesMask(name, state.mask))
            continue;
        std::string full = state.folder + "/" + fileName;
        struct stat st;
        // stat follows links. When it fails, as for a link whose target is gone, lstat describes
        // the link itself.
        if (!Stat(full, st) && ::lstat(full.c_str(), &st) != 0)
            continue; // gone since the folder was read
        int attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
        // An entry is read-only only when no one has a write bit.
        if ((st.st_mode & 0222) == 0)
            attr |= faReadOnly;
        // A leading dot marks an entry hidden. directory_iterator yields no "." or "..", and
        // filenames are never empty.
        if (fileName[0] == '.')
            attr |= faHidden;
        if (attr & rec.ExcludeAttr)
            continue;
        rec.Name = std::move(name);
        rec.Attr = attr;
        rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        rec.Time = DosDateTime(st.st_mtime);
        return 0;
    }
    // Returns 0 for a match, the error code if iteration fails, and kNoMoreFiles at the end.
    return ec ? ec.value() : kNoMoreFiles;
}

bool ForceDirectories(const std::u16string& path, mode_t mode) {
    if (path.empty())
        throw std::runtime_error("Unable to create directory");
    std::string target = Native(path);
    // Trailing slashes are trimmed so "a/b/" and "a/b" walk alike, while "/" stays as it is.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    // Walk up to the first folder that exists, then create downwards.
    std::vector<std::string> missing;
    std::string current = target;
    // For "a/b/c" where only "a" exists, missing holds "a/b/c" and then "a/b", and the folders are
    // created in reverse order.
    while (!current.empty() && current != "/" && !IsFolder(current)) {
        missing.push_back(current);
        size_t slash = current.rfind('/');
        if (slash == std::string::npos) {
            current.clear(); // relative path: the working folder exists
        } else {
            current.resize(slash);
            while (current.size() > 1 && current.back() == '/')
                current.pop_back();
            if (current.empty())
                current.assign(1, '/'); // (operator= of a literal trips a GCC 12 false warning)
        }
    }
    // EEXIST on an existing folder counts as success, so a folder someone else creates meanwhile
    // does not fail the call. The umask further reduces mode.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), mode) != 0 && !(errno == EEXIST && IsFolder(*it)))
            return false;
    return true;
}

std::vector<std::u16string>& CommandLine() {
    // A single process-wide list, filled by SetCommandLine and read by ParamStrW.
    static std::vector<std::u16string> args;
    return args;
}

} // namespace

bool FileExistsW(const std::u16string& path) {
    struct stat st;
    return !path.empty() && Stat(Native(path), st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExistsW(const std::u16string& path) {
    return !path.empty() && IsFolder(Native(path));
}

std::u16string ExtractFileDirW(const std::u16string& path) {
    size_t slash = path.rfind(u'/');
    // A path with no "/" has no folder part: "name.txt" gives "".
    if (slash == std::u16string::npos)
        return {};
    // The root and a doubled separator keep their last "/".
    if (slash > 0 && path[slash - 1] != u'/')
        return path.substr(0, slash);
    // "/etc" gives "/", and "a//b" gives "a//".
    return path.substr(0, slash + 1);
}

std::u16string ExtractFileNameW(const std::u16string& path) {
    size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string ExtractFileExtW(const std::u16string& path) {
    size_t dot = path.rfind(u'.');
    size_t slash = path.rfind(u'/');
    // A dot inside a folder name is not an extension: "a.b/c" gives "". "x.tar.gz" gives ".gz",
    // and ".bashrc" gives the whole name.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool SetFileAttrW(const std::u16string& path, int attr) {
    std::string native = Native(path);
    struct stat st;
    if (path.empty() || !Stat(native, st))
        return false;
    // Only faReadOnly matters. When set, every write bit is cleared; when clear, only the owner's
    // write bit is added. Other bits, setuid included, are kept.
    mode_t mode = st.st_mode & 07777;
    if (attr & faReadOnly)
        mode &= static_cast<mode_t>(~0222);
    else
        mode |= S_IWUSR;
    return ::chmod(native.c_str(), mode) == 0;
}

bool ForceDirectoriesW(const std::u16string& path) {
    return ForceDirectories(path, 0777);
}

bool ForcePrivateDirectoriesW(const std::u16string& path) {
    return ForceDirectories(path, 0700);
}

int FindFirstW(const std::u16string& pattern, int attr, TSearchRecW& rec) {
    rec = TSearchRecW{};
    // Hidden, system, volume and folder entries are left out unless attr asks for them; attr 0
    // skips dot files and folders.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    std::u16string folder = ExtractFileDirW(pattern);
    auto state = std::make_shared<TFindState>();
    state->folder = folder.empty() ? std::string(".") : Native(folder);
    state->mask = ExtractFileNameW(pattern);
    std::error_code ec;
    state->it = fs::directory_iterator(state->folder, ec);
    if (ec)
        return ec.value();
    rec.FindHandle = std::move(state);
    int result = NextMatch(rec, true);
    // With no match the handle is dropped, so a FindNextW after a failed FindFirstW returns EBADF.
    if (result != 0)
        rec.FindHandle.reset();
    return result;
}

int FindNextW(TSearchRecW& rec) {
    if (!rec.FindHandle)
        return EBADF;
    return NextMatch(rec, false);
}

void FindCloseW(TSearchRecW& rec) {
    rec.FindHandle.reset();
}

void SetCommandLine(int argc, char** argv) {
    auto& args = CommandLine();
    args.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        args.push_back(Utf8ToWide(argv[i]));
}

std::u16string ParamStrW(int index) {
    const auto& args = CommandLine();
    if (index == 0) {
        std::error_code ec;
        // Index 0 is the running executable's path from /proc; argv[0] is used only when that link
        // cannot be read.
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec)
            return Utf8ToWide(exe.string());
        return args.empty() ? std::u16string() : args[0];
    }
    if (index < 0 || static_cast<size_t>(index) >= args.size())
        return {};
    return args[static_cast<size_t>(index)];
}

void DeleteFolder(const std::u16string& path) {
    std::string native = Native(path);
    struct stat st;
    if (path.empty() || ::lstat(native.c_str(), &st) != 0)
        return;
    // lstat above sees a link as a link, so the target's contents are never descended into.
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder goes, never what it points to.
        if (IsFolder(native))
            ::unlink(native.c_str());
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    // Removing an entry needs write access to its folder, not to the entry:
    // a folder made read-only must not keep its files.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(native.c_str(), (st.st_mode & 07777) | S_IRWXU);
    TSearchRecW rec;
    if (FindFirstW(path + u"/*", faAnyFile, rec) == 0) {
        do {
            if (rec.Name == u"." || rec.Name == u".." || (rec.Attr & faVolumeID))
                continue;
            std::u16string entry = path + u"/" + rec.Name;
            // A link to a folder is reported as a folder because NextMatch follows links. The
            // recursive call then takes the link branch and unlinks only the link.
            if (rec.Attr & faDirectory)
                DeleteFolder(entry);
            else
                ::unlink(Native(entry).c_str());
        } while (FindNextW(rec) == 0);
        // Errors from unlink and rmdir are ignored, so whatever cannot be removed stays.
        FindCloseW(rec);
    }
    ::rmdir(native.c_str());
}

void CopyFileTo(const std::u16string& source, const std::u16string& target) {
    if (!FileExistsW(source) || target.empty())
        return;
    std::u16string folder = ExtractFileDirW(target);
    if (!folder.empty() && !DirectoryExistsW(folder))
        ForceDirectoriesW(folder);

    int in = ::open(Native(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // A hidden name in the target's folder, so the rename stays on one file
    // system and a left-over never shows among the user's files.
    std::string native = Native(target);
    size_t slash = native.rfind('/');
    // "/home/u/a.txt" becomes "/home/u/.a.txt.<first 8 characters of RandomName()>.tmp". Without a
    // "/", slash + 1 wraps to 0 and the temporary file goes in the working folder.
    std::string temp = native.substr(0, slash + 1) + "." +
                       native.substr(slash == std::string::npos ? 0 : slash + 1) + "." +
                       RandomName().substr(0, 8) + ".tmp";
    // The copy is a new file of the user's: mode 0666 less the umask.
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL never reuses an existing file of that name; the copy is simply abandoned.
    if (out < 0) {
        ::close(in);
        return;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        // EINTR is retried. A return of 0 means end of file, and a read error sets ok to false.
        ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take fewer bytes than asked, so the loop continues from done.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // fsync runs before the rename so the target is replaced only by data already on disk. On any
    // failure the temporary file is removed and the target stays as it was.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), native.c_str()) != 0)
        ::unlink(temp.c_str());
}

std::u16string UniqueFolderName(const std::u16string& path) {
    if (!DirectoryExistsW(path))
        return path;
    // If "Mail" is taken this tries "Mail (1)", then "Mail (2)", and so on until a free name turns
    // up.
    for (int n = 1;; ++n) {
        std::string number = std::to_string(n);
        std::u16string candidate =
            path + u" (" + std::u16string(number.begin(), number.end()) + u")";
        if (!DirectoryExistsW(candidate))
            return candidate;
    }
}

std::u16string SafeFileName(const std::u16string& name) {
    std::u16string out = name;
    for (char16_t& c : out)
        if (c < 32 || std::u16string_view(u"\"|*/:<>?\\").find(c) != std::u16string_view::npos)
            c = u'_';
    // "." and ".." become "_" and "__", so the name cannot refer to its own folder or the parent.
    if (out == u"." || out == u"..")
        out.assign(out.size(), u'_');
    return out;
}

std::string ImageMimeType(const std::u16string& path) {
    if (!FileExistsW(path))
        return {};
    std::string native = Native(path);
    // Non-blocking, so a named pipe can't stall the caller; only regular
    // files are read.
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "Cannot open file \"" + native + "\"");
    struct stat st;
    unsigned char head[4] = {};
    ssize_t got = 0;
    // Only regular files larger than 4 bytes are read. Anything else leaves got at 0 and returns
    // an empty type.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 4) {
        do
            got = ::pread(fd, head, sizeof(head), 0);
        while (got < 0 && errno == EINTR);
    }
    // errno is saved first because close may change it.
    int readError = errno;
    ::close(fd);
    if (got < 0)
        throw std::system_error(readError, std::generic_category(),
                                "Cannot read file \"" + native + "\"");
    if (got < 4)
        return {};
    // Checks the leading signature bytes: FF D8 for JPEG, "BM" for BMP, "GIF8" for GIF and 0x89
    // "PNG" for PNG. Any other start gives an empty type.
    if (head[0] == 0xFF && head[1] == 0xD8)
        return "image/jpeg";
    if (head[0] == 'B' && head[1] == 'M')
        return "image/bmp";
    if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] == '8')
        return "image/gif";
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
        return "image/png";
    return {};
}
