#pragma once
// Writing attached files to disk: into a fresh private folder for the desktop
// to open, or over a file the user chose. Plain functions, any thread; they
// never throw and report failure by their result.

#include <string>
#include <string_view>

// Creates a new folder readable by its owner only (0700) under `tempRoot`
// (created owner-only too when missing), named by RandomName made unique with
// UniqueFolderName, and writes `content` there as AttachmentDiskName(fileName),
// readable and writable by its owner only (0600) and never executable.
// Returns the file's path, or empty when any step failed (nothing is left
// half-written then).
std::u16string WriteAttachmentForOpening(std::string_view content, const std::u16string& fileName,
                                         const std::u16string& tempRoot);

// Writes `content` to `target` through a temporary file beside it that is
// renamed over the target, so a failed write (full disk, quota, file-size
// limit) leaves the old file as it was. A read-only target is replaced and
// the new file is writable by its owner. False when the write failed.
bool SaveAttachmentFile(std::string_view content, const std::u16string& target);
