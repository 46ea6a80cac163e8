#pragma once
// The command line: "--version" and "--help" are answered on standard
// output before anything of the desktop is touched, so they work without a
// display (in a terminal over ssh, in a package check). Every other argument
// is left to Qt (-platform, -display, ...) and otherwise ignored, as before.
// Main thread, before the application object exists.

#include <optional>

// The reverse-DNS name of the program on the desktop: its desktop entry,
// icon and AppStream metadata are all called so.
const char* DesktopId();

// The exit status when the command line was answered (version or help
// printed); nullopt when the program is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv);
