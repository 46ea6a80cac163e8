#include "reading/AttachmentRules.h"

#include "core/FileUtils.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Extensions are ASCII; other letters are left as they are, so a look-alike
// letter never folds into a listed extension nor out of one.
std::u16string AsciiLower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

constexpr std::array<std::u16string_view, 30> kDangerous = {
    // Windows programs and scripts.
    u".exe", u".bat", u".com", u".cmd", u".vbs", u".js", u".pif",
    // What a Linux desktop runs, installs or hands to an interpreter.
    u".sh", u".bash", u".csh", u".ksh", u".zsh", u".run", u".bin", u".desktop", u".appimage",
    u".flatpakref", u".jar", u".py", u".pl", u".rb", u".deb", u".rpm", u".msi", u".lnk", u".scr",
    u".ps1", u".hta", u".wsf", u".cpl"};

} // namespace

bool IsDangerousExtension(const std::u16string& ext) {
    const std::u16string lower = AsciiLower(ext);
    return std::find(kDangerous.begin(), kDangerous.end(), lower) != kDangerous.end();
}

bool IsDangerousAttachment(const std::u16string& fileName) {
    return IsDangerousExtension(ExtractFileExtW(fileName)) ||
           IsDangerousExtension(ExtractFileExtW(AttachmentDiskName(fileName)));
}

std::u16string AttachmentDiskName(const std::u16string& fileName) {
    // A name from a message may be written with either separator; both cut.
    const size_t cut = fileName.find_last_of(u"/\\");
    std::u16string last = cut == std::u16string::npos ? fileName : fileName.substr(cut + 1);
    if (last.empty())
        return u"attachment";
    return SafeFileName(last);
}

TAttachmentSaveFilter AttachmentSaveFilter(const std::u16string& fileName) {
    std::u16string ext = ExtractFileExtW(AttachmentDiskName(fileName));
    if (ext.size() > 1)
        ext.erase(0, 1);
    return {u"(*." + ext + u")|*." + ext, ext};
}
