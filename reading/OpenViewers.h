#pragma once
// Every message viewer opened in this run, by slot. A fetch task carries its
// viewer's slot so that the result finds the window again, or finds that it
// has been closed meanwhile. Slots are never reused: the list only grows, and
// a closed viewer's slot holds nullptr. Main thread only.

#include <cstdint>
#include <vector>

class TViewMsgForm;

extern std::vector<TViewMsgForm*> OpenViewers;

// Appends the viewer and returns its slot.
int32_t RegisterViewer(TViewMsgForm* viewer);
// The viewer of `slot` is being destroyed.
void ForgetViewer(int32_t slot);
// The viewer of `slot`, or nullptr when the slot is out of range or closed.
TViewMsgForm* ViewerAt(int32_t slot);
