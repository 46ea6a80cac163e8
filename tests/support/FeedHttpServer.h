#pragma once
// Starts tests/servers/feed_http_server.py on 127.0.0.1 (a free port chosen
// by the server) for the lifetime of the object.

#include <filesystem>
#include <string>

class FeedHttpServer {
public:
    // Serves the files of `root` under /feeds/; with a certificate and key it
    // speaks HTTPS only. It listens on `host`, 127.0.0.1 unless another
    // loopback address is asked for (127.0.0.2, ::1). Throws
    // std::runtime_error when the server does not report its port within 15
    // seconds.
    explicit FeedHttpServer(const std::filesystem::path& root, const std::string& certFile = {},
                            const std::string& keyFile = {}, const std::string& host = "127.0.0.1");
    ~FeedHttpServer();
    FeedHttpServer(const FeedHttpServer&) = delete;
    FeedHttpServer& operator=(const FeedHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://<host>:<port><path>" (https with a certificate; an IPv6 host
    // in brackets).
    std::string Url(const std::string& path) const;
    // The same with the host name localhost (for certificate name checks).
    std::string LocalhostUrl(const std::string& path) const;

private:
    int pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string host_;
};

// Makes a test CA and server certificates in `folder` with
// tests/servers/make_certs.sh (ca.pem, server.pem, server.key, other.pem,
// other.key). Throws std::runtime_error when the script fails.
void MakeTestCertificates(const std::filesystem::path& folder);
