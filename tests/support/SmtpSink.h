#pragma once
// Starts tests/servers/smtp_sink.py on 127.0.0.1 for the lifetime of the
// object: an SMTP server (aiosmtpd) that records the logins and messages it
// receives. It listens on one free port per profile (see the script): plain,
// STARTTLS, implicit TLS, AUTH PLAIN only, AUTH CRAM-MD5 only, SMTPUTF8. Its
// certificate is the test CA's (support/TestCerts.h) for localhost and
// 127.0.0.1. Senders and recipients whose local part begins with "refuse" are
// refused, and so is a message with the header line "X-Refuse: data".

#include "support/TestHelpers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TSinkLogin {
    std::string profile;
    std::string mechanism;
    std::string user;
    std::string password;
    bool tls = false;
};

struct TSinkMessage {
    std::string profile;
    std::string sender;
    std::vector<std::string> recipients;
    bool tls = false;
    std::string user; // "-" without a login
    // The parameters of MAIL FROM after the address, upper case, as sent
    // ("BODY=8BITMIME SMTPUTF8"); empty without any.
    std::string mailOptions;
    std::string content;
};

class TSmtpSink {
public:
    // Logs in only user with password. Throws std::runtime_error when the
    // server does not report its ports within 15 seconds.
    explicit TSmtpSink(const std::string& user = "ann", const std::string& password = "secret");
    ~TSmtpSink();
    TSmtpSink(const TSmtpSink&) = delete;
    TSmtpSink& operator=(const TSmtpSink&) = delete;

    std::uint16_t PlainPort() const { return plain_; }
    std::uint16_t StartTlsPort() const { return starttls_; }
    std::uint16_t ImplicitTlsPort() const { return implicit_; }
    std::uint16_t PlainOnlyPort() const { return plainOnly_; }
    std::uint16_t CramOnlyPort() const { return cramOnly_; }
    std::uint16_t Utf8Port() const { return utf8_; }
    const std::string& CaFile() const;

    // What was recorded so far (the sink writes before it answers).
    std::vector<TSinkLogin> Logins() const;
    std::vector<TSinkMessage> Messages() const;
    // Forgets what was recorded so far.
    void Clear();

private:
    std::vector<std::vector<std::string>> Events() const;

    std::unique_ptr<TempDir> dir_;
    int pid_ = -1;
    int stdinFd_ = -1;
    std::uint16_t plain_ = 0, starttls_ = 0, implicit_ = 0, plainOnly_ = 0, cramOnly_ = 0,
                  utf8_ = 0;
};
