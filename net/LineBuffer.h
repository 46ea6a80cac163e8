#pragma once
// Bytes received but not yet taken as lines. A line ends with LF; a CR just
// before the LF is dropped too. The length bound keeps a server that never
// sends a line end from filling the memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TLineBuffer {
public:
    explicit TLineBuffer(std::size_t maxLineLength);
    void Append(std::string_view bytes);
    // The next complete line without its line end, or nullopt when the bytes
    // held so far hold no line end. Throws ENetError(TooLong) when the line
    // under way passes the bound.
    std::optional<std::string> TakeLine();
    // Up to count of the bytes held, as they are, line ends included.
    std::string TakeBytes(std::size_t count);
    // Bytes held that are not yet taken.
    std::size_t Pending() const { return data_.size() - start_; }
    void Clear();

private:
    std::size_t maxLineLength_;
    std::string data_;
    std::size_t start_ = 0;   // first byte not yet taken
    std::size_t scanned_ = 0; // bytes from start_ already known to hold no LF
};
