/*
 * Records each connection's dialogue into the shared trace file, with secrets and message content
 * taken out. TTracedStream passes every line through its TTraceFilter, then TTraceFile::Write
 * appends the result. The filter keeps state across calls. inLogin_ masks client lines from a
 * login command on, until the server answers with something other than a continuation. content_
 * queues, in command order, which POP3 replies carry content, so Read counts those lines instead
 * of recording them.
 */
#include "net/ProtocolTrace.h"

#include "net/NetError.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ASCII-only upper-casing, so command words match in whatever case the client wrote them.
std::string Upper(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The first two words of a line and where the second one ends.
struct TWords {
    std::string first, second;
    std::size_t firstEnd = 0, secondEnd = 0;
};

// With no space the whole line is the first word and both ends sit at the line's end. Example: "C2
// LOGIN bob x" gives first "C2", second "LOGIN", firstEnd 2 and secondEnd 8.
TWords WordsOf(const std::string& line) {
    TWords w;
    w.firstEnd = line.find(' ');
    w.first = Upper(line.substr(0, w.firstEnd));
    if (w.firstEnd == std::string::npos) {
        w.firstEnd = line.size();
        w.secondEnd = line.size();
        return w;
    }
    w.secondEnd = line.find(' ', w.firstEnd + 1);
    if (w.secondEnd == std::string::npos)
        w.secondEnd = line.size();
    w.second = Upper(line.substr(w.firstEnd + 1, w.secondEnd - w.firstEnd - 1));
    return w;
}

bool IsLoginCommand(const std::string& word) {
    return word == "LOGIN" || word == "PASS" || word == "AUTH" || word == "AUTHENTICATE";
}

// A server's "go on" within a login exchange: IMAP and POP3 "+", SMTP 334.
bool IsContinuation(const std::string& line) {
    return line == "+" || line.starts_with("+ ") || line.starts_with("334");
}

// Control characters and DEL become spaces, so no recorded line can be split across lines of the
// file.
std::string Clean(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

// Local time to the millisecond, the milliseconds padded to three digits (7 becomes "007").
std::string TimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

} // namespace

std::string TTraceFilter::WrittenLine(const std::string& line) {
    if (inLogin_)
        return "***";
    const TWords w = WordsOf(line);
    // Untagged (POP3 PASS, SMTP AUTH) or tagged (IMAP "C2 LOGIN").
    std::size_t keep = 0;
    std::string command;
    if (IsLoginCommand(w.first)) {
        // Only the command word, and the tag before it, is kept. "PASS secret" becomes "PASS ***"
        // and "C2 LOGIN bob x" becomes "C2 LOGIN ***"; for AUTH the mechanism is hidden as well.
        keep = w.firstEnd;
        command = w.first;
    } else if (IsLoginCommand(w.second)) {
        keep = w.secondEnd;
        command = w.second;
    }
    if (!command.empty()) {
        // PASS is done in one line; the others may go on with continuations
        // (SASL answers, the literals of an IMAP LOGIN).
        inLogin_ = command != "PASS";
        return keep < line.size() ? line.substr(0, keep) + " ***" : line;
    }
    // Each command with a status reply queues whether that reply is content: RETR and TOP are,
    // LIST with an argument is not. Any other command empties the queue.
    if (w.first == "RETR" || w.first == "TOP")
        content_.push_back(true);
    else if (w.first == "LIST" && w.firstEnd < line.size())
        content_.push_back(false);
    else
        content_.clear();
    return Clean(line);
}

// Example: 12 content lines and the dot are recorded as "[message content, 12 lines]" and ".";
// such a write skips WrittenLine, so the POP3 queue is left as it was.
std::vector<std::string> TTraceFilter::Written(const std::vector<std::string>& lines) {
    // A message's content goes in one write ending with "." (SMTP DATA).
    if (lines.size() > 1 && lines.back() == "." && !inLogin_)
        return {"[message content, " + std::to_string(lines.size() - 1) + " lines]", "."};
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines)
        out.push_back(WrittenLine(line));
    return out;
}

std::optional<std::string> TTraceFilter::Read(const std::string& line) {
    // Inside content nothing is returned until ".", whose record carries the count: a 40-line
    // message gives "[message content, 40 lines] .".
    if (inContent_) {
        if (line != ".") {
            ++contentLines_;
            return std::nullopt;
        }
        inContent_ = false;
        return "[message content, " + std::to_string(contentLines_) + " lines] .";
    }
    if (inLogin_ && !IsContinuation(line))
        inLogin_ = false;
    // Each server line read outside content answers the oldest queued command. Content begins only
    // when a RETR or TOP reply starts with "+OK", so a "-ERR" reply is recorded as it is.
    if (!content_.empty()) {
        const bool content = content_.front();
        content_.pop_front();
        if (content && line.starts_with("+OK")) {
            inContent_ = true;
            contentLines_ = 0;
        }
    }
    return Clean(line);
}

std::string TTraceFilter::ReadBytes(std::size_t count) {
    return "[" + std::to_string(count) + " bytes]";
}

TTraceFile::TTraceFile(std::string path) : path_(std::move(path)) {}

void TTraceFile::Write(const std::string& connection, const std::string& line) {
    const std::string text = TimeNow() + " " + connection + " " + line + "\n";
    std::lock_guard lock(mutex_);
    struct stat st;
    // A regular file is rotated when this line would take it past kMaxTraceBytes. rename replaces
    // any earlier "<name>.1", so only one old file is kept.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) + text.size() > kMaxTraceBytes)
        ::rename(path_.c_str(), (path_ + ".1").c_str());
    // O_NOFOLLOW makes the open fail on a symbolic link, and the fstat below lets only a regular
    // file be written. A failed open drops the line without an error.
    const int fd = ::open(
        path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::size_t done = 0;
        // Partial writes are continued and EINTR is retried. Any other error, or a write of zero
        // bytes, drops the rest of the line.
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

TTracedStream::TTracedStream(ILineStream& inner, TTraceFile& file, std::string connection)
    : inner_(inner), file_(file), connection_(std::move(connection)) {}

// The filter sees the line before the caller does, so its state follows the reply order. A read
// failure is recorded with its message and rethrown unchanged.
std::string TTracedStream::ReadLine() {
    try {
        std::string line = inner_.ReadLine();
        if (const auto shown = filter_.Read(line))
            file_.Write(connection_, "S: " + *shown);
        return line;
    } catch (const ENetError& e) {
        file_.Write(connection_, std::string("failed: ") + e.what());
        throw;
    }
}

std::string TTracedStream::ReadBytes(std::size_t count) {
    std::string bytes = inner_.ReadBytes(count);
    file_.Write(connection_, "S: " + filter_.ReadBytes(count));
    return bytes;
}

// Lines are recorded before they are written, so a failed write still shows what was attempted.
void TTracedStream::WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& shown : filter_.Written(lines))
        file_.Write(connection_, "C: " + shown);
    inner_.WriteLines(lines);
}

void TTracedStream::StartTls() {
    file_.Write(connection_, "[TLS]");
    inner_.StartTls();
}
