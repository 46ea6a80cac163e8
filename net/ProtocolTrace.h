#pragma once
// The protocol trace for bug reports ("Main"/"ProtocolTrace"=1): the
// dialogue of each connection, line by line, into a file. What must never
// reach it is taken out on the way: the arguments of LOGIN, PASS, AUTH and
// AUTHENTICATE and every line of a login exchange that follows them (SASL
// answers, IMAP literals) become "***"; the content of messages (POP3 TOP
// and RETR replies, IMAP literals, SMTP DATA) is only counted.

#include "net/LineStream.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The masking of one connection's dialogue; plain rules, no I/O.
class TTraceFilter {
public:
    // Any thread, one connection at a time. The lines to record for lines
    // the client writes in one go.
    std::vector<std::string> Written(const std::vector<std::string>& lines);
    // The line to record for a line the server sent; nothing while message
    // content is counted (its count comes with the line that ends it).
    std::optional<std::string> Read(const std::string& line);
    // The record of an IMAP literal of count bytes.
    std::string ReadBytes(std::size_t count);

private:
    std::string WrittenLine(const std::string& line);

    // A login exchange is under way: client lines are secrets until the
    // server answers with something other than a continuation.
    bool inLogin_ = false;
    // POP3 replies still to come, in order: true for one whose lines after
    // "+OK" are message content (TOP, RETR).
    std::deque<bool> content_;
    bool inContent_ = false;
    std::size_t contentLines_ = 0;
};

// The trace file, shared by every connection of the process: lines are
// appended whole, each under the lock. It is kept below kMaxTraceBytes by
// turning it into "<name>.1" once full.
class TTraceFile {
public:
    static constexpr std::size_t kMaxTraceBytes = 4 * 1000 * 1000;

    explicit TTraceFile(std::string path);
    // Any thread. Appends "<time> <connection> <line>"; a failed write loses
    // the line.
    void Write(const std::string& connection, const std::string& line);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
};

// A stream that records its dialogue into a trace file through a filter.
// Runs on the thread of the stream it wraps.
class TTracedStream final : public ILineStream {
public:
    // connection names the connection in the file ("POP3 mail.example.org:995").
    TTracedStream(ILineStream& inner, TTraceFile& file, std::string connection);

    std::string ReadLine() override;
    std::string ReadBytes(std::size_t count) override;
    void WriteLines(const std::vector<std::string>& lines) override;
    bool WaitReadable(std::chrono::milliseconds limit) override {
        return inner_.WaitReadable(limit);
    }
    void StartTls() override;
    bool TlsActive() const override { return inner_.TlsActive(); }

private:
    ILineStream& inner_;
    TTraceFile& file_;
    std::string connection_;
    TTraceFilter filter_;
};
