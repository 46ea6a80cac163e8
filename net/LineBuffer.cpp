#include "net/LineBuffer.h"

#include "net/NetError.h"

#include <algorithm>

TLineBuffer::TLineBuffer(std::size_t maxLineLength) : maxLineLength_(maxLineLength) {}

void TLineBuffer::Append(std::string_view bytes) {
    // Drop what was taken before growing, so the buffer stays near one read's size.
    if (start_ > 0 && start_ >= data_.size() / 2) {
        data_.erase(0, start_);
        start_ = 0;
    }
    data_.append(bytes);
}

std::optional<std::string> TLineBuffer::TakeLine() {
    const std::size_t from = start_ + scanned_;
    const std::size_t lf = data_.find('\n', from);
    if (lf == std::string::npos) {
        scanned_ = data_.size() - start_;
        // The bound counts a trailing CR too, as the LF may be next.
        if (scanned_ > maxLineLength_ + 1)
            throw ENetError(TNetErrorKind::TooLong,
                            "line longer than " + std::to_string(maxLineLength_) + " bytes");
        return std::nullopt;
    }
    std::size_t end = lf;
    if (end > start_ && data_[end - 1] == '\r')
        --end;
    if (end - start_ > maxLineLength_)
        throw ENetError(TNetErrorKind::TooLong,
                        "line longer than " + std::to_string(maxLineLength_) + " bytes");
    std::string line = data_.substr(start_, end - start_);
    start_ = lf + 1;
    scanned_ = 0;
    if (start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    }
    return line;
}

std::string TLineBuffer::TakeBytes(std::size_t count) {
    const std::size_t n = std::min(count, Pending());
    std::string bytes = data_.substr(start_, n);
    start_ += n;
    scanned_ = 0;
    if (start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    }
    return bytes;
}

void TLineBuffer::Clear() {
    data_.clear();
    start_ = 0;
    scanned_ = 0;
}
