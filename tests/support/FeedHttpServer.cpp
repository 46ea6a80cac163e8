/*
 * Runs the Python feed server as a child process for a test and gives URLs to it. The constructor
 * connects the child's stdin and stdout to pipes, reads one "PORT n" line from stdout, then closes
 * that pipe and keeps the stdin pipe open for the object's lifetime. The destructor closes stdin,
 * waits up to one second for the child to exit and kills it if it has not. MakeTestCertificates
 * runs a shell script and checks only its exit status.
 */
#include "support/FeedHttpServer.h"

#include "support/TestHelpers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed to posix_spawn so the child inherits it.
extern char** environ;

namespace {

// Polls 100 ms at a time for up to 150 rounds (15 s) until a newline arrives; end of file or a
// read error stops early, so the result may be partial or empty.
std::string ReadPortLine(int fd) {
    std::string line;
    // Bounded: 15 s for the interpreter to start and bind.
    for (int round = 0; round < 150 && line.find('\n') == std::string::npos; ++round) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

} // namespace

FeedHttpServer::FeedHttpServer(const std::filesystem::path& root, const std::string& certFile,
                               const std::string& keyFile, const std::string& host)
    : tls_(!certFile.empty()), host_(host) {
    // in feeds the child's stdin and out carries its stdout; O_CLOEXEC keeps these descriptors out
    // of the child except where dup2 places them at 0 and 1.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string script = SourcePath("tests/servers/feed_http_server.py").string();
    std::vector<std::string> args{"/usr/bin/python3", script, "--root", root.string(),
                                  "--lifetime",       "600",  "--host", host};
    if (tls_) {
        args.insert(args.end(), {"--cert", certFile, "--key", keyFile});
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw std::runtime_error("could not start the feed server");
    }
    pid_ = pid;
    // The write end of stdin stays open; closing it is what tells the server to end.
    stdinFd_ = in[1];
    const std::string line = ReadPortLine(out[0]);
    ::close(out[0]);
    // rfind at position 0 is a prefix test; "PORT 43210\n" gives 43210, since atoi stops at the
    // newline, and any other line leaves port_ at 0.
    if (line.rfind("PORT ", 0) == 0)
        port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) {
        // A constructor that throws does not run the destructor, so it is called here to close
        // stdin and reap the child.
        this->~FeedHttpServer();
        throw std::runtime_error("the feed server reported no port");
    }
}

FeedHttpServer::~FeedHttpServer() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        // Closing stdin ends it; a server stuck in a reply gets a signal.
        int status = 0;
        bool ended = false;
        // Up to 50 checks, 20 ms apart, about one second in all.
        for (int round = 0; round < 50 && !ended; ++round) {
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended)
                ::usleep(20000);
        }
        // After SIGKILL the blocking waitpid reaps the child so none is left behind.
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

std::string FeedHttpServer::Url(const std::string& path) const {
    const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
    return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
}

std::string FeedHttpServer::LocalhostUrl(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://localhost:" + std::to_string(port_) + path;
}

void MakeTestCertificates(const std::filesystem::path& folder) {
    const std::string script = SourcePath("tests/servers/make_certs.sh").string();
    // The script's output is discarded; only a non-zero exit status is reported.
    const std::string command = "bash '" + script + "' '" + folder.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("make_certs.sh failed");
}
