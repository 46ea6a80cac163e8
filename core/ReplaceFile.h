#pragma once
// Whole-file rewrites that a crash or a full disk can't half-do: the new
// content goes to a temporary file in the same folder, is flushed to disk,
// gets the old file's permissions and is renamed over the old file.

#include <initializer_list>
#include <string>
#include <string_view>

// What the new file's permissions are. The temporary file is created 0600
// (less the umask) before any byte goes into it, whatever is asked here.
enum class TFileAccess {
    // The old file's mode; a new file gets 0666 less the umask.
    Keep,
    // Owner only: the old file's owner bits without any group or other bit,
    // 0600 for a new file. For files that hold what is nobody else's
    // (passwords, the user's mail and feeds).
    OwnerOnly,
};

// Throws std::system_error (the errno of the failing step, the path in the
// message) when any step fails; the old file is then exactly as it was and no
// temporary file is left behind. A symbolic link is followed: its target is
// replaced, the link stays.
void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         TFileAccess access = TFileAccess::Keep);
// The same with the new content given in pieces, written one after the
// other: a big file made of a few parts needs no copy of its whole.
void ReplaceFileContents(const std::string& path, std::initializer_list<std::string_view> pieces,
                         TFileAccess access = TFileAccess::Keep);
