/*
 * Plays the new-mail sound through libcanberra loaded at run time, with LoadCanberra opening the
 * library once and binding the five functions used. PlayNewMailSound, in the main program, either
 * starts a detached copy of a program with NewMailSoundOption or calls the player set for tests.
 * PlayNewMailSoundAndWait, in that copy, creates a context, names the application, plays the event
 * and polls until the sound ends before destroying the context.
 */
#include "ui/NewMailSound.h"

#include "core/DesktopId.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <canberra.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

namespace {

using CreateFn = int (*)(ca_context**);
using DestroyFn = int (*)(ca_context*);
using ChangePropsFn = int (*)(ca_context*, ...);
using PlayFn = int (*)(ca_context*, uint32_t, ...);
using PlayingFn = int (*)(ca_context*, uint32_t, int*);

struct TCanberra {
    void* library = nullptr;
    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;
    ChangePropsFn changeProps = nullptr;
    PlayFn play = nullptr;
    PlayingFn playing = nullptr;
};

TCanberra canberra;
std::function<bool()> player;
std::string playerProgram;

// Themes' new-mail sounds last a second or two; a server that never says
// the sound ended must not keep the player alive.
constexpr auto kLongestSound = std::chrono::seconds(10);
constexpr auto kPlayingPoll = std::chrono::milliseconds(50);
constexpr uint32_t kSoundId = 1;

template <typename T> bool Bind(T& fn, const char* name) {
    fn = reinterpret_cast<T>(dlsym(canberra.library, name));
    return fn != nullptr;
}

// The library handle is kept once opened; the functions are bound again on each call, and any one
// missing makes the load fail.
bool LoadCanberra() {
    if (!canberra.library)
        canberra.library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    return canberra.library && Bind(canberra.create, "ca_context_create") &&
           Bind(canberra.destroy, "ca_context_destroy") &&
           Bind(canberra.changeProps, "ca_context_change_props") &&
           Bind(canberra.play, "ca_context_play") && Bind(canberra.playing, "ca_context_playing");
}

void WaitWhilePlaying(ca_context* context) {
    // Polls every 50 ms for at most 10 seconds, about 200 checks; an error from the query ends the
    // wait as if the sound had stopped.
    const auto end = std::chrono::steady_clock::now() + kLongestSound;
    while (std::chrono::steady_clock::now() < end) {
        int playing = 0;
        if (canberra.playing(context, kSoundId, &playing) != CA_SUCCESS || !playing)
            return;
        std::this_thread::sleep_for(kPlayingPoll);
    }
}

} // namespace

bool PlayNewMailSound() {
    if (player)
        return player();
    // An empty program name means this very executable.
    const QString program = playerProgram.empty() ? QCoreApplication::applicationFilePath()
                                                  : QString::fromStdString(playerProgram);
    return QProcess::startDetached(program, {QString::fromLatin1(NewMailSoundOption)});
}

int PlayNewMailSoundAndWait() {
    ca_context* context = nullptr;
    // Without the library or a context nothing plays, and the player exits with 1.
    if (!LoadCanberra() || canberra.create(&context) != CA_SUCCESS)
        return 1;
    canberra.changeProps(context, CA_PROP_APPLICATION_NAME, "Ostrel", CA_PROP_APPLICATION_ID,
                         DesktopId, CA_PROP_APPLICATION_ICON_NAME, DesktopId, nullptr);
    const bool played = canberra.play(context, kSoundId, CA_PROP_EVENT_ID, "message-new-email",
                                      CA_PROP_EVENT_DESCRIPTION, "New mail", nullptr) == CA_SUCCESS;
    // Ending the context cuts the sound off.
    if (played)
        WaitWhilePlaying(context);
    canberra.destroy(context);
    return played ? 0 : 1;
}

bool NewMailSoundLoaded() {
    return canberra.library != nullptr;
}

void SetNewMailSoundPlayer(std::function<bool()> p) {
    player = std::move(p);
}

void SetNewMailSoundProgram(std::string program) {
    playerProgram = std::move(program);
}
