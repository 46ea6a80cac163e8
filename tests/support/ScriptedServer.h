#pragma once
// A server on 127.0.0.1 (port chosen by the system) that plays one dialogue
// script (see DialogueScript.h) to the first client that connects, on its own
// thread. Client lines that differ from the script are recorded as
// mismatches. Every wait is bounded: 10 s per client line, 10 s for the
// client to connect, 10 s per wait step, and a stall lasts until the client
// goes away, the server is destroyed, or 30 s pass.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TServerTls {
    std::string certFile; // PEM chain
    std::string keyFile;
    bool implicit = false; // TLS from the first byte
};

class TScriptedServer {
public:
    explicit TScriptedServer(std::string script, TServerTls tls = {});
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Waits (bounded) for the script to end, then returns what the client
    // sent and the mismatches found.
    std::vector<std::string> Received();
    std::vector<std::string> Mismatches();
    // Waits (bounded) for the script to end.
    void Join();

private:
    void Run();
    std::string script_;
    TServerTls tls_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::vector<std::string> mismatches_;
};
