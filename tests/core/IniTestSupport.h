#pragma once
// Shared pieces of the INI tests: UTF-16LE file bytes and a file size limit
// that makes writes fail for real, even as root.

#include "core/IniText.h"

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

// FF FE + the text in UTF-16LE.
inline std::string Le(std::u16string_view text) {
    return EncodeIniUtf16Le(text);
}

// Writes beyond `bytes` bytes of any file fail with EFBIG while in scope
// (SIGXFSZ is ignored so the process survives them).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0)
            throw std::runtime_error("getrlimit");
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &r) != 0)
            throw std::runtime_error("setrlimit");
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};
