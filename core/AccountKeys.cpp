#include "core/AccountKeys.h"

#include "core/AppPaths.h"

#include <limits>

std::u16string AccountNumberText(int32_t acntNo) {
    const std::string digits = std::to_string(acntNo);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string AccountSection(int32_t acntNo) {
    return u"Acnt" + AccountNumberText(acntNo);
}

bool TryParseAccountNumber(const std::u16string& key, int32_t& acntNo) {
    if (key.empty() || key.size() > 10 || key[0] == u'0')
        return false;
    int64_t value = 0;
    for (char16_t c : key) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value > std::numeric_limits<int32_t>::max())
        return false;
    acntNo = static_cast<int32_t>(value);
    return true;
}

std::u16string SignatureFileName(int32_t acntNo) {
    return UserDataDir + u"/signature" + AccountNumberText(acntNo) + u".dat";
}

std::u16string UidFileName(int32_t acntNo) {
    return UserDataDir + u"/UIDs" + AccountNumberText(acntNo) + u".dat";
}

std::u16string FeedStateFileName(int32_t acntNo) {
    return UserDataDir + u"/FeedState" + AccountNumberText(acntNo) + u".dat";
}
