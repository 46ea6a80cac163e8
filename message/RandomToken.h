#pragma once
// Random texts for multipart boundaries and message identifiers.

#include <string>

// 30 characters from the ASCII letters and digits, "$" and ".".
std::string RandomToken();
