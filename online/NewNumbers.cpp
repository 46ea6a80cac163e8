#include "online/NewNumbers.h"

#include <unordered_set>

std::vector<int32_t> NewNumbers(const std::vector<std::u16string>& serverList,
                                const std::vector<std::u16string>& seenList) {
    std::unordered_set<std::u16string> seen(seenList.begin(), seenList.end());
    std::vector<int32_t> numbers;
    for (size_t p = 0; p < serverList.size(); ++p)
        if (!seen.contains(serverList[p]))
            numbers.push_back(static_cast<int32_t>(p + 1));
    return numbers;
}
