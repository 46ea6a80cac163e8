/*
 * Builds one log line per task outcome and appends it to the log file, echoing it to standard
 * error when that is a terminal. LogLine assembles the text, using Clean and Quoted so that
 * account names, reasons and details hold no control characters. Write turns the file into the
 * ".1" file before an append that would take it past kMaxLogBytes, then opens, checks and writes
 * in one pass per line, with no state kept between calls beyond the path.
 */
#include "online/CheckLog.h"

#include "core/CodePage.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxDetail = 300;

// Control bytes and DEL become spaces. Past `limit`, trailing continuation bytes and then one lead
// byte are dropped before "..." is added, so the result can reach limit plus three bytes.
std::string Clean(std::string text, std::size_t limit = std::string::npos) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    if (text.size() > limit) {
        text.resize(limit);
        // Never half a UTF-8 sequence at the cut.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
        text += "...";
    }
    return text;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + Clean(WideToUtf8(text)) + "\"";
}

// A partial write goes on from where it stopped, and an interrupted one is retried; a zero write
// or any other error gives false.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string LogTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

std::string LogLine(const TLogEntry& entry) {
    std::string line = entry.Time + " " + entry.Task + " " + Quoted(entry.Account);
    if (!entry.Protocol.empty())
        line += " " + entry.Protocol;
    line += entry.Failure.Failed() ? ": failed" : ": ok";
    if (entry.Count >= 0)
        line += ", " + std::to_string(entry.Count) + " new";
    // Rounded to tenths: 1234 ms gives (1234+50)/100 = 12, shown as "1.2 s"; 1250 ms gives 13,
    // shown as "1.3 s".
    if (entry.Duration.count() >= 0) {
        const auto tenths = (entry.Duration.count() + 50) / 100;
        line += ", " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    if (entry.Failure.Failed()) {
        line += ", reason " + std::string(FailureKindName(entry.Failure.Kind));
        if (!entry.Reason.empty())
            line += " " + Quoted(entry.Reason);
        if (!entry.Failure.Detail.empty())
            line += " (" + Clean(entry.Failure.Detail, kMaxDetail) + ")";
    }
    return line;
}

TCheckLog::TCheckLog(const std::u16string& userDataDir)
    : path_(userDataDir.empty() ? std::string() : WideToUtf8(userDataDir) + "/ostrel.log") {}

void TCheckLog::Write(const TLogEntry& entry) {
    const std::string line = LogLine(entry) + "\n";
    if (::isatty(STDERR_FILENO) == 1)
        std::fprintf(stderr, "ostrel: %s", line.c_str());
    if (path_.empty())
        return;
    struct stat st;
    // lstat measures the path itself, so only a regular file is measured and renamed; the rename
    // replaces any earlier ".1" file.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) + line.size() > kMaxLogBytes) {
        // One rename: a reader sees the old file or the new one, never half.
        ::rename(path_.c_str(), (path_ + ".1").c_str());
    }
    // O_NOFOLLOW refuses a symbolic link at the path, and O_NONBLOCK keeps the open from waiting
    // on a FIFO.
    const int fd = ::open(
        path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    // The line is written only when the opened file is regular; a short write is ignored.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        WriteAll(fd, line);
    ::close(fd);
}
