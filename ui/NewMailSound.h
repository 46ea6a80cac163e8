#pragma once
// The new-mail sound: the event "message-new-email" of the desktop's sound
// theme, played through libcanberra so that the desktop's volume, mute and
// theme apply. libcanberra is loaded at the first sound, so a user who keeps
// the sound off never loads it, and a system without it plays nothing.
// Main thread.

#include <functional>

// Plays the sound; true when libcanberra took it (it plays on by itself).
bool PlayNewMailSound();

// Whether libcanberra has been loaded into the program.
bool NewMailSoundLoaded();

// Ends the sound's context at exit; a later sound loads it again.
void CloseNewMailSound();

// Tests put a recorder in the place of libcanberra; an empty function gives
// libcanberra back.
void SetNewMailSoundPlayer(std::function<bool()> player);
