#pragma once
// Shared pieces of the INI tests: UTF-16LE file bytes and a file size limit
// that makes writes fail for real, even as root.

#include "core/IniText.h"
#include "support/FileSizeLimit.h"

#include <stdexcept>
#include <string>

// FF FE + the text in UTF-16LE.
inline std::string Le(std::u16string_view text) {
    return EncodeIniUtf16Le(text);
}
