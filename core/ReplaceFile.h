#pragma once
// Whole-file rewrites that a crash or a full disk can't half-do: the new
// content goes to a temporary file in the same folder, is flushed to disk,
// gets the old file's permissions and is renamed over the old file.

#include <string>
#include <string_view>

// Throws std::system_error (the errno of the failing step, the path in the
// message) when any step fails; the old file is then exactly as it was and no
// temporary file is left behind. A symbolic link is followed: its target is
// replaced, the link stays.
void ReplaceFileContents(const std::string& path, std::string_view bytes);
