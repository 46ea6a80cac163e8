/*
 * RegisterViewer returns the new index, ForgetViewer nulls a slot, and both lookups check the
 * range, so a negative or stale slot yields nothing and never reads outside the list.
 */
#include "reading/OpenViewers.h"

#include <cstddef>

std::vector<TViewMsgForm*> OpenViewers;

int32_t RegisterViewer(TViewMsgForm* viewer) {
    OpenViewers.push_back(viewer);
    return static_cast<int32_t>(OpenViewers.size()) - 1;
}

void ForgetViewer(int32_t slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < OpenViewers.size())
        OpenViewers[static_cast<std::size_t>(slot)] = nullptr;
}

TViewMsgForm* ViewerAt(int32_t slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= OpenViewers.size())
        return nullptr;
    return OpenViewers[static_cast<std::size_t>(slot)];
}
