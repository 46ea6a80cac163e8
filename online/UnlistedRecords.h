#pragma once
// Records that a run stored but no message list ever showed: the run was
// killed, crashed or ended through "OSRBreak" between storing a batch (whose
// identifiers are then already in the UID file) and the user opening the
// list. A start that finds such records keeps the store and announces them
// instead of emptying it, so no message is marked seen without being shown.
//
// The list notes in Incoming/Listed.dat the highest record number it has
// shown; the file goes with the rest of the store when the store is emptied.

#include <cstdint>
#include <string>

struct TUnlistedRecords {
    int32_t Count = 0;
    // Mask of what they are, as the new-message popup takes it: 1 mail, 2 feed items.
    uint8_t Kinds = 0;
};

// Main thread. The records of Headers.dat numbered above the listed mark.
TUnlistedRecords FindUnlistedRecords(const std::u16string& userDataDir);

// Main thread. The message list has shown every record up to `number`.
// A failed write is ignored: at worst the records are announced once more.
void MarkListedUpTo(const std::u16string& userDataDir, int32_t number);
