#pragma once
// Process-wide cache of the parsed images of the files TIniFileW works on,
// so that a run of reads and writes (and a fresh TIniFileW over a file that
// has not changed) costs one stat() per call instead of a parse of the file.
//
// An image is trusted while the file's device, inode, size, change time and
// modification time (with nanoseconds) are what they were when the image was
// last read or written by us. A file read within a few milliseconds of its
// last modification is read again at the next call, since a same-size change
// in the same clock tick would leave its times unchanged.
//
// Each image has its own lock; the main thread and the worker may use
// TIniFileW objects over the same file at the same time.

#include "core/IniFileImage.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

struct IniFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    static IniFileStamp Of(const struct stat& st);
    bool operator==(const IniFileStamp& o) const;
};

class IniImageCache {
public:
    struct Entry {
        std::mutex Mutex;
        std::string Path;
        bool Valid = false;
        bool Racy = false;
        // The file exists but could not be read whole.
        bool Unreadable = false;
        IniFileStamp Stamp;
        IniFileImage Image;
    };

    // The entry of a file, locked and brought up to date with the file.
    class Lease {
    public:
        Lease(std::shared_ptr<Entry> entry);
        Entry& operator*() const { return *entry_; }
        Entry* operator->() const { return entry_.get(); }

    private:
        std::shared_ptr<Entry> entry_;
        std::unique_lock<std::mutex> lock_;
    };

    static IniImageCache& Instance();

    Lease Acquire(const std::string& path);
    // Makes the next Acquire of the file read it again.
    void Forget(const std::string& path);
    // Frees the picture of every file nobody holds now; the next use of such
    // a file reads it again. A finished check calls it: the incoming store's
    // index of a big check is tens of megabytes of picture, which a program
    // that runs all day should not keep between checks. Any thread.
    void ReleaseUnheld();
    // Files parsed from disk so far (tests and the benchmark watch it).
    uint64_t Loads() const { return loads_.load(); }
    // Called after a write of ours: the file now is what the image says.
    static void Refresh(Entry& entry, const struct stat& st);
    // Reads the file again now (the entry must be held).
    void Reload(Entry& e);

private:
    static std::string KeyOf(const std::string& path);

    std::mutex mutex_;
    // Most recently used first; a handful of files is all the program keeps
    // writing through TIniFileW.
    std::list<std::shared_ptr<Entry>> entries_;
    std::atomic<uint64_t> loads_{0};
};
