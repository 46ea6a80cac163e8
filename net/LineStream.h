#pragma once
// What a protocol client needs of its connection: lines in, lines out, and
// the switch to TLS in the middle of a session. The socket connection
// implements it; tests hand the clients a scripted stream instead.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ILineStream {
public:
    virtual ~ILineStream() = default;
    // The next line without its line end. Throws ENetError on a time limit,
    // a closed connection, a line over the bound or a cancel.
    virtual std::string ReadLine() = 0;
    // Exactly count bytes as they come, line ends included (a literal of
    // IMAP). Throws ENetError like ReadLine; a server that keeps sending is
    // not cut off, one that goes quiet for the reply time limit is.
    virtual std::string ReadBytes(std::size_t count) = 0;
    // Sends every line followed by CR LF, all in one write. A line holding CR,
    // LF or NUL is refused (ENetError InvalidArgument) and nothing is sent.
    virtual void WriteLines(const std::vector<std::string>& lines) = 0;
    // Waits up to `limit` for the server to send something unasked (IMAP
    // IDLE), outside the reply time limit: true as soon as bytes are there to
    // read, false when the limit passed without any. Throws ENetError on a
    // cancel or a connection that has failed. What is read after the wait is
    // timed anew, as a new exchange.
    virtual bool WaitReadable(std::chrono::milliseconds limit) = 0;
    // Starts TLS on the open connection, once the server has agreed to it.
    virtual void StartTls() = 0;
    virtual bool TlsActive() const = 0;

    void WriteLine(const std::string& line) { WriteLines({line}); }
};

// True when text can't travel inside one protocol line.
inline bool HasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}
