#pragma once
// The command line: "--version" and "--help" are answered on standard
// output before anything of the desktop is touched, so they work without a
// display (in a terminal over ssh, in a package check). Every other argument
// is left to Qt (-platform, -display, ...) and otherwise ignored, as before.
// The running program starts a copy of itself with NewMailSoundOption to play
// the new-mail sound; that copy plays it and ends.
// Main thread, before the application object exists.

#include <optional>

// The exit status when the command line was answered (version or help
// printed, the sound played); nullopt when the program is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv);
