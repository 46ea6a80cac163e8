#include "core/IniImageCache.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxEntries = 8;
// Wider than the coarse clock tick that stamps file times.
constexpr long long kRacyWindowNs = 50'000'000;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsRacy(const timespec& modified) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long diff = (static_cast<long long>(now.tv_sec) - modified.tv_sec) * 1'000'000'000LL +
                     (now.tv_nsec - modified.tv_nsec);
    return diff < kRacyWindowNs;
}

} // namespace

IniFileStamp IniFileStamp::Of(const struct stat& st) {
    IniFileStamp s;
    s.Exists = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Modified = st.st_mtim;
    s.Changed = st.st_ctim;
    return s;
}

bool IniFileStamp::operator==(const IniFileStamp& o) const {
    if (Exists != o.Exists)
        return false;
    if (!Exists)
        return true;
    return Device == o.Device && Inode == o.Inode && Size == o.Size &&
           SameTime(Modified, o.Modified) && SameTime(Changed, o.Changed);
}

IniImageCache::Lease::Lease(std::shared_ptr<Entry> entry)
    : entry_(std::move(entry)), lock_(entry_->Mutex) {}

IniImageCache& IniImageCache::Instance() {
    static IniImageCache cache;
    return cache;
}

std::string IniImageCache::KeyOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

IniImageCache::Lease IniImageCache::Acquire(const std::string& path) {
    std::string key = KeyOf(path);
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->Path == key) {
                entry = *it;
                entries_.splice(entries_.begin(), entries_, it);
                break;
            }
        if (!entry) {
            entry = std::make_shared<Entry>();
            entry->Path = key;
            entries_.push_front(entry);
            // Only an entry nobody holds may go: two live entries for one
            // file would no longer serialise its writers.
            for (auto it = entries_.end();
                 entries_.size() > kMaxEntries && it != entries_.begin();) {
                --it;
                if (it->use_count() == 1)
                    it = entries_.erase(it);
            }
        }
    }
    Lease lease(std::move(entry));
    Entry& e = *lease;
    struct stat st;
    IniFileStamp now;
    if (stat(e.Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        now = IniFileStamp::Of(st);
    if (!e.Valid || e.Racy || !(now == e.Stamp))
        Reload(e);
    return lease;
}

void IniImageCache::Reload(Entry& e) {
    e.Valid = false;
    e.Unreadable = false;
    std::string bytes;
    IniFileStamp stamp;
    // O_NONBLOCK: a FIFO in the file's place must not hang the caller.
    int fd = open(e.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
        e.Unreadable = true;
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0;
    // Only regular files are INI files; a device such as /dev/zero never ends.
    if (ok && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        e.Unreadable = true;
    if (ok && S_ISREG(st.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                e.Unreadable = true;
            if (n <= 0)
                break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        stamp = IniFileStamp::Of(st);
    }
    if (fd >= 0)
        close(fd);
    if (e.Unreadable) {
        // Reads give their defaults; writes refuse, since a rewrite from a
        // partial picture would lose the rest of the file.
        e.Image.Load({});
        e.Stamp = IniFileStamp{};
        ++loads_;
        return;
    }
    e.Image.Load(bytes);
    e.Stamp = stamp;
    e.Racy = stamp.Exists && IsRacy(stamp.Modified);
    e.Valid = true;
    ++loads_;
}

void IniImageCache::Refresh(Entry& entry, const struct stat& st) {
    entry.Stamp = IniFileStamp::Of(st);
    entry.Racy = false;
    entry.Valid = true;
}

void IniImageCache::Forget(const std::string& path) {
    std::string key = KeyOf(path);
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto& p : entries_)
            if (p->Path == key)
                entry = p;
    }
    if (entry) {
        std::lock_guard<std::mutex> g(entry->Mutex);
        entry->Valid = false;
    }
}

void IniImageCache::ReleaseUnheld() {
    std::list<std::shared_ptr<Entry>> released;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            // A held entry stays: its holder may write through it, and a
            // second entry for the same file would not wait for that write.
            if (it->use_count() == 1)
                released.splice(released.end(), entries_, it++);
            else
                ++it;
        }
    }
    // Freed outside the cache's lock.
}
