#pragma once
// Windows the user may never open are built the first time they are wanted
// and kept for the rest of the run. Main thread.

#include <memory>

template <class Window> Window* BuiltAtFirstUse(std::unique_ptr<Window>& window) {
    if (!window)
        window = std::make_unique<Window>();
    return window.get();
}
