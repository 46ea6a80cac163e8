#pragma once
// A scripted POP3 server on 127.0.0.1 (port chosen by the system) for the
// faults a real server won't produce on demand: a refused TOP, a missing
// PIPELINING, a wrong password. One session at a time; every wait is bounded.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct FakePop3Message {
    std::string uid;
    std::string header; // header lines, each ended by CR LF
    int64_t size = 0;
    std::string body; // body lines, each ended by CR LF
};

struct FakePop3Options {
    std::string user = "user";
    std::string password = "secret";
    bool pipelining = false;
    std::set<int32_t> refuseTop;  // message numbers whose TOP gets "-ERR"
    std::set<int32_t> refuseList; // message numbers whose LIST gets "-ERR"
    bool failUidl = false;
};

class FakePop3Server {
public:
    FakePop3Server(FakePop3Options options, std::vector<FakePop3Message> messages);
    ~FakePop3Server();
    FakePop3Server(const FakePop3Server&) = delete;
    FakePop3Server& operator=(const FakePop3Server&) = delete;

    uint16_t Port() const { return port_; }
    // Every command received, the password replaced by "PASS ***".
    std::vector<std::string> Commands() const;
    int Sessions() const { return sessions_; }
    // The largest number of commands that arrived in one read.
    int LargestBurst() const { return largestBurst_; }
    // Numbers of the messages deleted by a session that ended with QUIT.
    std::set<int32_t> Deleted() const;

private:
    void Serve();
    void Session(int fd);
    std::string Reply(const std::string& command, bool& quit);

    FakePop3Options options_;
    std::vector<FakePop3Message> messages_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> sessions_{0};
    std::atomic<int> largestBurst_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::set<int32_t> marked_;
    std::set<int32_t> deleted_;
    std::thread thread_;
};
