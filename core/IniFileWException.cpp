/*
 * Builds the write-failure exception, naming the file in its message.
 */
#include "core/IniFileWException.h"

#include "core/CodePage.h"

// The UTF-16 file name is converted to UTF-8 for the message text.
EIniFileWException::EIniFileWException(const std::u16string& fileName)
    : std::runtime_error("Unable to write to " + WideToUtf8(fileName)) {}
