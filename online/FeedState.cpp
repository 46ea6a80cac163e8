#include "online/FeedState.h"

#include "core/CodePage.h"
#include "core/MemIniFileW.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace {

constexpr const char16_t* kSection = u"Feed";

int64_t ParseSeconds(const std::u16string& text) {
    int64_t value = 0;
    if (text.empty() || text.size() > 18)
        return 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

std::u16string FeedStateFileName(const std::u16string& userDataDir, int32_t acntNo) {
    return userDataDir + u"/FeedState" + Utf8ToWide(std::to_string(acntNo)) + u".dat";
}

TFeedState ReadFeedState(const std::u16string& fileName, const std::u16string& url) {
    TFeedState state;
    state.Url = url;
    try {
        TMemIniFileW ini(fileName);
        if (ini.ReadString(kSection, u"URL", u"") != url)
            return state;
        state.ETag = WideToUtf8(ini.ReadString(kSection, u"ETag", u""));
        state.LastModified = WideToUtf8(ini.ReadString(kSection, u"LastModified", u""));
        state.RetryAfter = ParseSeconds(ini.ReadString(kSection, u"RetryAfter", u""));
    } catch (const std::exception&) {
        // A state that can't be read costs one full download, nothing more.
    }
    return state;
}

void WriteFeedState(const std::u16string& fileName, const TFeedState& state) {
    // The file holds nothing else: a damaged one is replaced, not kept.
    std::unique_ptr<TMemIniFileW> old;
    try {
        old = std::make_unique<TMemIniFileW>(fileName);
    } catch (const std::exception&) {
    }
    if (!old || !old->LoadedWhole()) {
        old.reset();
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(WideToUtf8(fileName)), ec);
    }
    TMemIniFileW ini(fileName);
    ini.EraseSection(kSection);
    ini.WriteString(kSection, u"URL", state.Url);
    ini.WriteString(kSection, u"ETag", Utf8ToWide(state.ETag));
    ini.WriteString(kSection, u"LastModified", Utf8ToWide(state.LastModified));
    ini.WriteString(kSection, u"RetryAfter", Utf8ToWide(std::to_string(state.RetryAfter)));
    ini.UpdateFile();
}
