#pragma once
// A line stream fed from memory, for protocol clients under test: each chunk
// of server bytes is handed over by one read, once the chunks before it are
// used up; what the client writes is kept. A stall chunk throws a time-out,
// a quiet chunk ends a WaitReadable with nothing, the end of the chunks is a
// closed connection. Header-only so the fuzz
// targets can use it too.

#include "net/LineBuffer.h"
#include "net/LineStream.h"
#include "net/NetError.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct TFakeChunk {
    std::string bytes;
    bool stall = false;
    // The server stays quiet for a while: a WaitReadable sees nothing, a
    // read waits it out.
    bool quiet = false;
};

class TFakeLineStream : public ILineStream {
public:
    explicit TFakeLineStream(std::vector<TFakeChunk> chunks, std::size_t maxLineLength = 1 << 20)
        : chunks_(std::move(chunks)), buffer_(maxLineLength) {}

    std::string ReadLine() override {
        for (std::size_t guard = 0; guard <= chunks_.size() + 1; ++guard) {
            if (auto line = buffer_.TakeLine())
                return std::move(*line);
            if (next_ >= chunks_.size())
                throw ENetError(TNetErrorKind::ClosedByPeer, "fake: no more server bytes");
            const TFakeChunk& chunk = chunks_[next_++];
            if (chunk.quiet)
                continue;
            ++reads_;
            if (chunk.stall)
                throw ENetError(TNetErrorKind::TimedOut, "fake: server stalls");
            buffer_.Append(chunk.bytes);
        }
        throw ENetError(TNetErrorKind::ClosedByPeer, "fake: no more server bytes");
    }

    std::string ReadBytes(std::size_t count) override {
        std::string bytes;
        for (std::size_t guard = 0; guard <= chunks_.size() + 1; ++guard) {
            bytes += buffer_.TakeBytes(count - bytes.size());
            if (bytes.size() == count)
                return bytes;
            if (next_ >= chunks_.size())
                throw ENetError(TNetErrorKind::ClosedByPeer, "fake: no more server bytes");
            const TFakeChunk& chunk = chunks_[next_++];
            if (chunk.quiet)
                continue;
            ++reads_;
            if (chunk.stall)
                throw ENetError(TNetErrorKind::TimedOut, "fake: server stalls");
            buffer_.Append(chunk.bytes);
        }
        throw ENetError(TNetErrorKind::ClosedByPeer, "fake: no more server bytes");
    }

    void WriteLines(const std::vector<std::string>& lines) override {
        for (const std::string& l : lines)
            if (HasLineBreak(l))
                throw ENetError(TNetErrorKind::InvalidArgument, "line break inside a command");
        writes_.push_back(lines);
        written_.insert(written_.end(), lines.begin(), lines.end());
    }

    bool WaitReadable(std::chrono::milliseconds) override {
        ++waits_;
        if (buffer_.Pending() != 0)
            return true;
        if (next_ < chunks_.size() && chunks_[next_].quiet) {
            ++next_;
            return false;
        }
        // A stall stays for the read that follows; the end of the chunks is
        // there to read as a closed connection.
        return next_ >= chunks_.size() || !chunks_[next_].stall;
    }

    void StartTls() override {
        if (buffer_.Pending() != 0)
            throw ENetError(TNetErrorKind::TlsFailed, "clear text after the TLS go-ahead");
        tls_ = true;
        written_.push_back("[TLS]");
    }
    bool TlsActive() const override { return tls_; }

    // Every line written, in order; "[TLS]" marks where TLS started.
    const std::vector<std::string>& Written() const { return written_; }
    // The lines of each write call.
    const std::vector<std::vector<std::string>>& Writes() const { return writes_; }
    std::size_t Reads() const { return reads_; }
    std::size_t Waits() const { return waits_; }
    void SetTls(bool on) { tls_ = on; }

private:
    std::vector<TFakeChunk> chunks_;
    std::size_t next_ = 0;
    std::size_t reads_ = 0;
    std::size_t waits_ = 0;
    TLineBuffer buffer_;
    std::vector<std::string> written_;
    std::vector<std::vector<std::string>> writes_;
    bool tls_ = false;
};
