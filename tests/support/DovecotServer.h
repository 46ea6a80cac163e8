#pragma once
// A private Dovecot on 127.0.0.1 for tests that need a real POP3 or IMAP
// server: POP3 (STLS offered), POP3 over TLS, IMAP (STARTTLS offered) and
// IMAPS, on ports chosen free at start, with its own CA (CaFile()) and a
// certificate for localhost and 127.0.0.1. Started by
// tests/servers/dovecot.py, stopped by its pid when the object goes away.
//
// Starting costs about a second and stopping a few: share one server per
// test suite and give each test its own user, named when the server starts.

#include "support/TestHelpers.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDovecotServer {
public:
    using TUsers = std::vector<std::pair<std::string, std::string>>; // user, password

    // Starts the server with these users (empty INBOXes); throws
    // std::runtime_error with the reason (and the end of Dovecot's log) when
    // it can't.
    explicit TDovecotServer(const TUsers& users);
    ~TDovecotServer();
    TDovecotServer(const TDovecotServer&) = delete;
    TDovecotServer& operator=(const TDovecotServer&) = delete;

    // A server for the tests, or null with why set when none can run here.
    // As root a failure to start is an error of the test set-up (why says
    // so and the caller should fail); as another user it is a reason to skip.
    static std::unique_ptr<TDovecotServer> StartOrExplain(const TUsers& users, std::string& why,
                                                          bool& mustFail);

    std::uint16_t Pop3Port() const { return pop3_; }
    std::uint16_t Pop3sPort() const { return pop3s_; }
    std::uint16_t ImapPort() const { return imap_; }
    std::uint16_t ImapsPort() const { return imaps_; }
    const std::string& CaFile() const { return ca_; }
    int Pid() const { return pid_; }

    // Ends the server, every connection with it, and starts it again on the
    // same ports, with the same users and mail; throws std::runtime_error
    // when it does not come back.
    void Restart();
    // A user added later. Dovecot looks at its passwd-file at most once a
    // second, so this waits a little over a second before returning.
    void AddUser(const std::string& user, const std::string& password);
    // Puts a message into a mailbox ("INBOX" or a folder name) as a new
    // (unread) message; returns the file's path.
    std::filesystem::path AddMessage(const std::string& user, const std::string& mailbox,
                                     const std::string& bytes);
    // The files of new and cur of a mailbox (to see what the server deleted).
    std::size_t MessageCount(const std::string& user, const std::string& mailbox) const;
    std::filesystem::path MaildirOf(const std::string& user, const std::string& mailbox) const;
    std::string Log() const;

private:
    void Chown(const std::filesystem::path& p) const;

    std::unique_ptr<TempDir> dir_;
    std::filesystem::path folder_;
    int pid_ = 0;
    std::uint16_t pop3_ = 0, pop3s_ = 0, imap_ = 0, imaps_ = 0;
    std::string ca_;
    std::filesystem::path mail_;
    std::filesystem::path passwd_;
    std::filesystem::path log_;
    int uid_ = -1;
    int gid_ = -1;
    unsigned counter_ = 0;
};
