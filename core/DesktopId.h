#pragma once
// The reverse-DNS name Ostrel is installed under: its desktop entry
// (<id>.desktop), its icon and its AppStream metadata carry it, and the
// desktop finds the program's name and icon by it. Set once, by the build.

inline constexpr char DesktopId[] = OSTREL_DESKTOP_ID;
