#pragma once
// The new-mail sound: the event "message-new-email" of the desktop's sound
// theme, played through libcanberra so that the desktop's volume, mute and
// theme apply. The sound plays in a short-lived copy of the program started
// with NewMailSoundOption: once a sound server's client has run inside a
// process it can't be unloaded safely, and the tray program runs all day, so
// libcanberra, its backend and their memory stay out of it. A user who keeps
// the sound off starts nothing; a system without libcanberra plays nothing.

#include <functional>
#include <string>

// The argument that makes the program play the sound and end.
inline constexpr const char* NewMailSoundOption = "--play-new-mail-sound";

// Starts the player; true when it started (it plays on by itself). Main
// thread.
bool PlayNewMailSound();

// The player's work: plays the sound and waits until it has ended, at most
// a few seconds. 0 when it played, 1 when it could not. Any one thread.
int PlayNewMailSoundAndWait();

// Whether libcanberra has been loaded into this process.
bool NewMailSoundLoaded();

// Tests put a recorder in the place of the player; an empty function gives
// the player back.
void SetNewMailSoundPlayer(std::function<bool()> player);

// Tests name the program started as the player; empty: this program.
void SetNewMailSoundProgram(std::string program);
