#pragma once
// Raised when a settings or data file can't be written.

#include <stdexcept>
#include <string>

class EIniFileWException : public std::runtime_error {
public:
    // Message: "Unable to write to <file name>".
    explicit EIniFileWException(const std::u16string& fileName);
};
