/*
 * Runs the Python SMTP sink as a child process. The constructor reads one "PORTS name=port ..."
 * line from the child's stdout and keeps the child's stdin open for its lifetime. The destructor
 * closes that stdin and reaps the child, killing it after about a second. The sink records into a
 * temporary directory: events.txt holds one tab-separated line per login or message, and each
 * message body sits in its own .eml file. Events, Logins and Messages read these files fresh on
 * each call.
 */
#include "support/SmtpSink.h"

#include "support/TestCerts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace {

// 150 polls of 100 ms give 15 s. Whatever has arrived is returned at the deadline or at end of
// file, even if it is partial or empty, and the caller checks only its prefix.
std::string ReadPortsLine(int fd) {
    std::string line;
    // Bounded: 15 s for the interpreter to start and bind.
    for (int round = 0; round < 150 && line.find('\n') == std::string::npos; ++round) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

// Keeps empty fields: "a\t\tb" gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string> SplitAt(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

} // namespace

TSmtpSink::TSmtpSink(const std::string& user, const std::string& password)
    : dir_(std::make_unique<TempDir>()) {
    const TTestCerts& certs = TestCerts();
    int in[2], out[2];
    // All four ends are close-on-exec, so the child gets only the copies dup2'ed to its fds 0 and
    // 1.
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    const std::string script = SourcePath("tests/servers/smtp_sink.py").string();
    std::vector<std::string> args{"/usr/bin/python3",
                                  script,
                                  "--record",
                                  dir_->path().string(),
                                  "--cert",
                                  certs.serverCert,
                                  "--key",
                                  certs.serverKey,
                                  "--user",
                                  user,
                                  "--password",
                                  password,
                                  "--lifetime",
                                  "600"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    // argv[0] is an absolute path because posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent then drops the child's ends. Otherwise a dead child would never give end of file
    // on out[0], and closing stdinFd_ would not give the child end of file on its stdin.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw std::runtime_error("could not start the SMTP sink");
    }
    pid_ = pid;
    stdinFd_ = in[1];
    const std::string line = ReadPortsLine(out[0]);
    ::close(out[0]);
    // Prefix test. Example: "PORTS plain=2525 starttls=2526 ..." sets plain_ to 2525. Words
    // without '=' and unknown names are skipped, and a non-numeric value gives 0 through atoi.
    if (line.rfind("PORTS ", 0) == 0) {
        std::istringstream words(line.substr(6));
        std::string word;
        while (words >> word) {
            const std::size_t eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            const auto port = static_cast<std::uint16_t>(std::atoi(word.c_str() + eq + 1));
            const std::string name = word.substr(0, eq);
            if (name == "plain")
                plain_ = port;
            else if (name == "starttls")
                starttls_ = port;
            else if (name == "implicit")
                implicit_ = port;
            else if (name == "plainonly")
                plainOnly_ = port;
            else if (name == "cramonly")
                cramOnly_ = port;
            else if (name == "utf8")
                utf8_ = port;
        }
    }
    // All six ports must be nonzero. The destructor is run by hand because a constructor that
    // throws does not run it, and it stops and reaps the child.
    if (!plain_ || !starttls_ || !implicit_ || !plainOnly_ || !cramOnly_ || !utf8_) {
        this->~TSmtpSink();
        throw std::runtime_error("the SMTP sink reported no ports (is python3-aiosmtpd there?)");
    }
}

TSmtpSink::~TSmtpSink() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        // Closing stdin ends it; one that does not go in a second gets a signal.
        int status = 0;
        bool ended = false;
        // 50 rounds of 20 ms, about one second.
        for (int round = 0; round < 50 && !ended; ++round) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended)
                ::usleep(20000);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

const std::string& TSmtpSink::CaFile() const {
    return TestCerts().caFile;
}

std::vector<std::vector<std::string>> TSmtpSink::Events() const {
    std::vector<std::vector<std::string>> out;
    const auto path = dir_->path() / "events.txt";
    // No file yet, or none since Clear, means nothing recorded.
    if (!std::filesystem::exists(path))
        return out;
    std::istringstream lines(ReadFileBytes(path));
    std::string line;
    while (std::getline(lines, line))
        out.push_back(SplitAt(line, '\t'));
    return out;
}

std::vector<TSinkLogin> TSmtpSink::Logins() const {
    std::vector<TSinkLogin> out;
    for (const auto& e : Events())
        if (e.size() == 6 && e[0] == "login")
            out.push_back({e[1], e[2], e[3], e[4], e[5] == "1"});
    return out;
}

std::vector<TSinkMessage> TSmtpSink::Messages() const {
    std::vector<TSinkMessage> out;
    for (const auto& e : Events()) {
        if (e.size() < 7 || e[0] != "message")
            continue;
        TSinkMessage m;
        m.profile = e[1];
        m.sender = e[3];
        // An empty field means no recipients; without this check SplitAt would give one empty
        // address.
        m.recipients = e[4].empty() ? std::vector<std::string>{} : SplitAt(e[4], ' ');
        m.tls = e[5] == "1";
        m.user = e[6];
        m.mailOptions = e.size() > 7 ? e[7] : std::string();
        // Field 2 names the .eml file that holds the message.
        m.content = ReadFileBytes(dir_->path() / (e[2] + ".eml"));
        out.push_back(std::move(m));
    }
    return out;
}

void TSmtpSink::Clear() {
    // Only the event log goes; .eml files stay but are no longer listed, because Messages reads
    // only the files named in events.
    std::filesystem::remove(dir_->path() / "events.txt");
}
