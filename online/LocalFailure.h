#pragma once
// What a failure of the user's own files means: the store and the UID files
// raise plain exceptions ("Unable to write to ..."), and the reason is read
// off the files as they stand afterwards, so that a full disk, an "Incoming"
// that is a file or a UID file that is a folder are told as such.

#include "core/Failure.h"

#include <cstdint>
#include <string>

// Worker thread. The reason of a failure (`what`, the exception's text) of
// the files of account `acntNo` under userDataDir, given the bytes still
// free on its disk.
TFailure LocalFailure(const std::u16string& userDataDir, int32_t acntNo, const std::string& what,
                      uint64_t freeBytes);

// Any thread. The bytes an unprivileged user may still write on the disk
// holding path; the largest value when that can't be told.
uint64_t FreeBytes(const std::u16string& path);
