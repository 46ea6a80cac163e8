#pragma once
// Deciding what is new: an item is new when its identifier equals no line of
// the account's seen list, character for character.

#include <cstdint>
#include <string>
#include <vector>

// The message numbers (from 1, ascending) of the server list whose identifier
// is not in the seen list; every number when the seen list is empty. The seen
// list is looked up through a hash set, so a mailbox of n messages with m seen
// costs O(n + m) instead of a search of the whole list per identifier.
std::vector<int32_t> NewNumbers(const std::vector<std::u16string>& serverList,
                                const std::vector<std::u16string>& seenList);
