#pragma once
// Starting Ostrel with the user's session, through the desktop's autostart
// folder (XDG autostart): the entry <config>/autostart/<id>.desktop, where
// <config> is $XDG_CONFIG_HOME when it is an absolute path and ~/.config
// otherwise, starts the program file given. Plain functions, main thread.

#include <string>

// The entry's path.
std::string AutostartEntryPath();

// True when the entry exists and the desktop would follow it (no
// "Hidden=true", no "X-GNOME-Autostart-enabled=false").
bool AutostartEnabled();

// The entry for `program` (an absolute path): quoted for the desktop's Exec
// rules, so that a path with spaces, quotes, "$" or "%" starts that file.
std::string AutostartEntryText(const std::string& program);

// Writes the entry (creating the folder; the old entry stays whole if the
// write fails) or removes it. Throw std::system_error with the path when the
// file system refuses; removing an entry that is not there is no error.
void EnableAutostart(const std::string& program);
void DisableAutostart();
