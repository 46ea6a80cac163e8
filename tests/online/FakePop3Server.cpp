/*
 * Runs a scripted POP3 server on a loopback port chosen by the system, on a thread of its own. The
 * constructor binds and listens, then starts Serve, which accepts one connection at a time and
 * runs Session on it. Session splits the bytes it receives into CR LF-ended commands, asks Reply
 * for each answer, and sends all the replies of one read in a single write. Reply logs every
 * command and marks deletions per session, moving them into deleted_ only on QUIT. The lists
 * commands_, marked_ and deleted_ are shared with the test's thread under mutex_.
 */
#include "FakePop3Server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a vanished peer give an
// error instead of raising SIGPIPE, and any error or zero return gives false.
bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Applies POP3 dot-stuffing line by line: ".dotted" goes out as "..dotted", so it can't be taken
// for the closing ".". Every line comes out ending in CR LF, even a last one that had none, and
// empty text gives an empty string.
std::string Stuffed(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '.')
            out += '.';
        out += line + "\r\n";
        // Steps over the CR LF; when no CR LF was found, this goes past the end and stops the
        // loop.
        start = end + 2;
    }
    return out;
}

} // namespace

FakePop3Server::FakePop3Server(FakePop3Options options, std::vector<FakePop3Message> messages)
    : options_(std::move(options)), messages_(std::move(messages)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // A failed socket() stops the chain before bind, and any failure throws before the thread
    // exists.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("fake POP3 server: can't listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Started last, so port_ and every other member Serve reads are already set.
    thread_ = std::thread([this] { Serve(); });
}

FakePop3Server::~FakePop3Server() {
    // Serve and Session recheck stop_ after each poll timeout of at most 50 ms, so join returns
    // soon after.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::vector<std::string> FakePop3Server::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::set<int32_t> FakePop3Server::Deleted() const {
    std::lock_guard lock(mutex_);
    return deleted_;
}

void FakePop3Server::Serve() {
    // Bounded: the server lives at most as long as its test, and a test ends
    // within seconds; the stop flag is looked at every 50 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{listenFd_, POLLIN, 0};
        // A timeout or poll error just loops back, so stop_ and the deadline are checked again.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted on accept, so a client that connects and drops at once still counts as a
        // session.
        ++sessions_;
        // Runs on this thread, so a second client waits in the listen backlog until this
        // connection is closed.
        Session(fd);
        ::close(fd);
    }
}

void FakePop3Server::Session(int fd) {
    {
        std::lock_guard lock(mutex_);
        // Marks left by an earlier session that ended without QUIT are dropped, so only a QUIT
        // deletes anything.
        marked_.clear();
    }
    if (!SendAll(fd, "+OK fake POP3 ready\r\n"))
        return;
    std::string buffer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool quit = false;
    while (!quit && !stop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the client closed; without a QUIT, the marked messages stay undeleted.
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<size_t>(n));
        std::string replies;
        int burst = 0;
        size_t eol;
        // Once QUIT is answered, commands still in the buffer are neither answered nor logged.
        while (!quit && (eol = buffer.find("\r\n")) != std::string::npos) {
            std::string command = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            // Counts the commands taken from one read: "USER u\r\nPASS p\r\nUIDL\r\n" arriving
            // together gives 3, while an incomplete command waits in buffer for the next read.
            ++burst;
            replies += Reply(command, quit);
        }
        if (burst > largestBurst_)
            largestBurst_ = burst;
        // A read holding no complete command leaves replies empty; nothing is sent and the loop
        // goes on.
        if (!SendAll(fd, replies))
            return;
    }
}

std::string FakePop3Server::Reply(const std::string& command, bool& quit) {
    {
        std::lock_guard lock(mutex_);
        // Any PASS line is logged as "PASS ***", so the password never reaches commands_.
        commands_.push_back(command.rfind("PASS ", 0) == 0 ? "PASS ***" : command);
    }
    // atoi gives 0 for a missing or non-numeric argument, and valid rejects 0 as it does any
    // number past the count: with three messages, "RETR 4" and "RETR x" both get -ERR.
    auto number = [&](size_t from) { return std::atoi(command.c_str() + from); };
    auto valid = [&](int n) { return n >= 1 && n <= static_cast<int>(messages_.size()); };
    if (command == "CAPA")
        return std::string("+OK\r\nUSER\r\nUIDL\r\nTOP\r\n") +
               (options_.pipelining ? "PIPELINING\r\n" : "") + ".\r\n";
    // Any user name is accepted; only the password is checked.
    if (command.rfind("USER ", 0) == 0)
        return "+OK\r\n";
    if (command.rfind("PASS ", 0) == 0)
        return command.substr(5) == options_.password ? "+OK logged in\r\n"
                                                      : "-ERR [AUTH] wrong password\r\n";
    if (command == "UIDL") {
        if (options_.failUidl)
            return "-ERR no listing\r\n";
        std::string out = "+OK\r\n";
        // Messages are numbered from 1 in vector order, so number n is messages_[n - 1].
        for (size_t i = 0; i < messages_.size(); ++i)
            out += std::to_string(i + 1) + " " + messages_[i].uid + "\r\n";
        return out + ".\r\n";
    }
    if (command.rfind("TOP ", 0) == 0) {
        int n = number(4);
        if (!valid(n) || options_.refuseTop.count(n))
            return "-ERR no such message\r\n";
        // Any line count after the number is ignored: the whole header goes out, followed by the
        // blank line that ends it.
        return "+OK\r\n" + Stuffed(messages_[n - 1].header) + "\r\n.\r\n";
    }
    if (command.rfind("LIST ", 0) == 0) {
        int n = number(5);
        if (!valid(n) || options_.refuseList.count(n))
            return "-ERR no such message\r\n";
        // The size reported is the message's size field, not the length of its header or body.
        return "+OK " + std::to_string(n) + " " + std::to_string(messages_[n - 1].size) + "\r\n";
    }
    if (command.rfind("RETR ", 0) == 0) {
        int n = number(5);
        if (!valid(n))
            return "-ERR no such message\r\n";
        const auto& m = messages_[n - 1];
        // A blank line joins header and body before stuffing: header "Subject: b\r\n" and body
        // "line one\r\n.dotted\r\n" give "Subject: b\r\n\r\nline one\r\n..dotted\r\n.\r\n".
        return "+OK\r\n" + Stuffed(m.header + "\r\n" + m.body) + ".\r\n";
    }
    if (command.rfind("DELE ", 0) == 0) {
        int n = number(5);
        if (!valid(n))
            return "-ERR no such message\r\n";
        std::lock_guard lock(mutex_);
        // Only marks; marking the same number twice keeps one entry.
        marked_.insert(n);
        return "+OK marked\r\n";
    }
    if (command == "QUIT") {
        quit = true;
        std::lock_guard lock(mutex_);
        // deleted_ gathers the marks of every session that ended with QUIT.
        deleted_.insert(marked_.begin(), marked_.end());
        marked_.clear();
        return "+OK bye\r\n";
    }
    return "-ERR unknown command\r\n";
}
