#include "ui/NewMailSound.h"

#include <canberra.h>
#include <dlfcn.h>

#include <cstdint>
#include <utility>

namespace {

// The desktop file name Ostrel installs under, which the desktop uses to
// find the program's name and icon for the sound.
constexpr const char* ApplicationId = "io.github.ostrel.Ostrel";

using CreateFn = int (*)(ca_context**);
using DestroyFn = int (*)(ca_context*);
using ChangePropsFn = int (*)(ca_context*, ...);
using PlayFn = int (*)(ca_context*, uint32_t, ...);

struct TCanberra {
    void* library = nullptr;
    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;
    ChangePropsFn changeProps = nullptr;
    PlayFn play = nullptr;
    ca_context* context = nullptr;
    bool failed = false; // not there: not looked for again
};

TCanberra canberra;
std::function<bool()> player;

template <typename T> bool Bind(T& fn, const char* name) {
    fn = reinterpret_cast<T>(dlsym(canberra.library, name));
    return fn != nullptr;
}

bool OpenCanberra() {
    if (canberra.context)
        return true;
    if (canberra.failed)
        return false;
    if (!canberra.library)
        canberra.library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!canberra.library || !Bind(canberra.create, "ca_context_create") ||
        !Bind(canberra.destroy, "ca_context_destroy") ||
        !Bind(canberra.changeProps, "ca_context_change_props") ||
        !Bind(canberra.play, "ca_context_play") ||
        canberra.create(&canberra.context) != CA_SUCCESS) {
        canberra.context = nullptr;
        canberra.failed = true;
        return false;
    }
    canberra.changeProps(canberra.context, CA_PROP_APPLICATION_NAME, "Ostrel",
                         CA_PROP_APPLICATION_ID, ApplicationId, CA_PROP_APPLICATION_ICON_NAME,
                         ApplicationId, nullptr);
    return true;
}

} // namespace

bool PlayNewMailSound() {
    if (player)
        return player();
    if (!OpenCanberra())
        return false;
    return canberra.play(canberra.context, 0, CA_PROP_EVENT_ID, "message-new-email",
                         CA_PROP_EVENT_DESCRIPTION, "New mail", nullptr) == CA_SUCCESS;
}

bool NewMailSoundLoaded() {
    return canberra.library != nullptr;
}

void CloseNewMailSound() {
    if (canberra.context)
        canberra.destroy(canberra.context);
    canberra.context = nullptr;
    // The library stays loaded: its threads may still be ending.
}

void SetNewMailSoundPlayer(std::function<bool()> p) {
    player = std::move(p);
}
