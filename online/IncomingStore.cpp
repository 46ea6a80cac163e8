#include "online/IncomingStore.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/IniFileW.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::u16string Decimal(int32_t n) {
    return Utf8ToWide(std::to_string(n));
}

[[noreturn]] void FailWrite(const std::string& path) {
    throw std::runtime_error("Unable to write to " + path);
}

} // namespace

std::u16string IncomingDir(const std::u16string& userDataDir) {
    return userDataDir + u"/Incoming";
}

std::u16string HeadersFileName(const std::u16string& userDataDir) {
    return IncomingDir(userDataDir) + u"/Headers.dat";
}

std::u16string MessageFileName(const std::u16string& userDataDir, int32_t number) {
    return IncomingDir(userDataDir) + u"/" + Decimal(number) + u".msg";
}

void ForceIncomingDir(const std::u16string& userDataDir) {
    const fs::path dir(WideToUtf8(IncomingDir(userDataDir)));
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return;
    // Parents first, each owner-only, as the user's data is nobody else's.
    fs::path partial;
    for (const auto& piece : dir) {
        partial /= piece;
        if (partial.empty() || fs::exists(partial, ec))
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            FailWrite(dir.string());
    }
    if (!fs::is_directory(dir, ec))
        FailWrite(dir.string());
}

namespace {

TIniSectionValues RecordSection(int32_t number, const TMailMsg& record) {
    TIniSectionValues section;
    section.Name = Decimal(number);
    // Room for all ten at once: a first check builds thousands of these.
    auto& values = section.Values;
    values.reserve(10);
    values.emplace_back(u"From", record.From);
    values.emplace_back(u"Subj", record.Subj);
    values.emplace_back(u"Date", record.Date);
    values.emplace_back(u"Size", record.Size);
    values.emplace_back(u"Attach", record.Attach ? u"1" : u"0");
    values.emplace_back(u"Acnt", Decimal(record.Acnt));
    values.emplace_back(u"UID", record.UID);
    values.emplace_back(u"BodyPreview", record.BodyPreview);
    values.emplace_back(u"isRSS", record.isRSS ? u"1" : u"0");
    if (!record.Mailbox.empty())
        values.emplace_back(u"Mailbox", record.Mailbox);
    return section;
}

} // namespace

int32_t AppendRecord(const std::u16string& userDataDir, const TMailMsg& record) {
    return AppendRecords(userDataDir, {record});
}

int32_t AppendRecords(const std::u16string& userDataDir, const std::vector<TMailMsg>& records) {
    if (records.empty())
        return 0;
    TIniFileW ini(HeadersFileName(userDataDir));
    const int32_t first = ini.ReadInteger(u"Main", u"LastID", 0) + 1;
    size_t done = 0;
    // A file without "LastID" gets it after the first record, as a file
    // written one record at a time has it; later records follow that key.
    if (ini.ReadString(u"Main", u"LastID", u"\n").compare(u"\n") == 0) {
        ini.AppendSections({RecordSection(first, records[0])});
        ini.WriteInteger(u"Main", u"LastID", first);
        done = 1;
    }
    if (done == records.size())
        return first;
    std::vector<TIniSectionValues> sections;
    sections.reserve(records.size() - done);
    for (size_t i = done; i < records.size(); ++i)
        sections.push_back(RecordSection(first + static_cast<int32_t>(i), records[i]));
    ini.AppendSections(sections);
    // Only now is the batch whole in the file.
    ini.WriteInteger(u"Main", u"LastID", first + static_cast<int32_t>(records.size()) - 1);
    return first;
}

int32_t LastRecordNumber(const std::u16string& userDataDir) {
    const std::u16string headers = HeadersFileName(userDataDir);
    if (!FileExistsW(headers))
        return 0;
    return TIniFileW(headers).ReadInteger(u"Main", u"LastID", 0);
}

void WriteMessageFile(const std::u16string& userDataDir, int32_t number, const std::string& bytes) {
    const std::string path = WideToUtf8(MessageFileName(userDataDir, number));
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        FailWrite(path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            FailWrite(path);
        }
        done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        FailWrite(path);
    }
}

namespace {

// Writes the message file `number` of the incoming folder open as `dirFd`.
// A fresh name is created exclusively, which makes it a regular file of the
// owner's alone with nothing more to check; only a file left in the way (by
// an interrupted earlier write) is opened with care and closed to others.
void WriteNewMessageFileAt(int dirFd, const std::u16string& userDataDir, int32_t number,
                           const std::string& bytes) {
    const std::string name = std::to_string(number) + ".msg";
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool fresh = fd >= 0;
    if (!fresh && errno == EEXIST)
        fd = ::openat(dirFd, name.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        FailWrite(WideToUtf8(MessageFileName(userDataDir, number)));
    struct stat st {};
    // A file left in the way keeps its mode through O_TRUNC: owner-only again.
    bool ok = fresh || (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0);
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        if (ok)
            done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        if (fresh || S_ISREG(st.st_mode))
            ::unlinkat(dirFd, name.c_str(), 0);
        FailWrite(WideToUtf8(MessageFileName(userDataDir, number)));
    }
}

// The incoming folder, open for the *at calls of a run of message files.
class TIncomingDirFd {
public:
    explicit TIncomingDirFd(const std::u16string& userDataDir) {
        const std::string dir = WideToUtf8(IncomingDir(userDataDir));
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            FailWrite(dir);
    }
    ~TIncomingDirFd() { ::close(fd_); }
    TIncomingDirFd(const TIncomingDirFd&) = delete;
    TIncomingDirFd& operator=(const TIncomingDirFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace

void WriteNewMessageFile(const std::u16string& userDataDir, int32_t number,
                         const std::string& bytes) {
    const TIncomingDirFd dir(userDataDir);
    WriteNewMessageFileAt(dir.Get(), userDataDir, number, bytes);
}

void WriteNewMessageFiles(const std::u16string& userDataDir, int32_t first,
                          const std::vector<std::optional<std::string>>& files) {
    if (files.empty())
        return;
    const TIncomingDirFd dir(userDataDir);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i])
            WriteNewMessageFileAt(dir.Get(), userDataDir, first + static_cast<int32_t>(i),
                                  *files[i]);
    }
}

void ClearIncoming(const std::u16string& userDataDir) {
    const fs::path dir(WideToUtf8(IncomingDir(userDataDir)));
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code e2;
        if (entry.is_directory(e2) && !entry.is_symlink(e2))
            continue;
        // Deleting needs write access to the folder only; the file's own
        // read-only bit does not stop it here.
        fs::remove(entry.path(), e2);
    }
}
