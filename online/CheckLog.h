#pragma once
// The log of what the checks and the other tasks did: one line per account
// per check (time, account, outcome, count, duration, reason), appended to
// UserData/ostrel.log and, when standard error is a terminal, written there
// too. The file stays below kMaxLogBytes: when a line would pass it, the file
// becomes ostrel.log.1 (by one rename, replacing the older one) and a new
// file begins. Never a password, a message body or a header: the lines hold
// account names, counts and the reasons' words.

#include "core/Failure.h"

#include <chrono>
#include <cstdint>
#include <string>

constexpr uint64_t kMaxLogBytes = 1000 * 1000;

// One line of the log, without its line end.
struct TLogEntry {
    std::string Time; // "2026-12-15 19:40:02", local time
    std::string Task; // "check", "fetch", "delete", "send"
    std::u16string Account;
    std::string Protocol;                   // "POP3", "IMAP", "RSS", "SMTP"
    int32_t Count = -1;                     // new messages or items; -1 when the task counts none
    std::chrono::milliseconds Duration{-1}; // -1 when not measured
    TFailure Failure;
    std::u16string Reason; // the reason in the words of the language file
};

// Any thread. The line for entry: control characters of the account's name,
// the reason and the detail become spaces, the detail is cut to 300 bytes.
std::string LogLine(const TLogEntry& entry);
// Any thread. The local time now as the log writes it.
std::string LogTimeNow();

class TCheckLog {
public:
    // userDataDir + "/ostrel.log"; no file without a folder.
    explicit TCheckLog(const std::u16string& userDataDir);

    // Worker thread (one writer at a time). Appends the line; a file that
    // can't be written loses the line, never the task.
    void Write(const TLogEntry& entry);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
