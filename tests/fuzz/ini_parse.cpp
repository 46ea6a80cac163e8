// Feeds arbitrary bytes to the INI reader as a whole file, then checks two
// properties: what TMemIniFileW writes reads back the same, and the parsed
// picture TIniFileW keeps after a change equals a fresh parse of the result.

#include "core/IniFileImage.h"
#include "core/MemIniFileW.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Dump(TMemIniFileW& ini) {
    std::vector<std::u16string> out;
    THashedStringListW& sections = ini.Sections();
    for (int s = 0; s < sections.Count(); ++s) {
        out.push_back(u"[" + sections.Strings(s) + u"]");
        for (const auto& line : sections.Objects(s)->ToVector())
            out.push_back(line);
    }
    return out;
}

std::vector<std::u16string> Dump(const IniFileImage& image) {
    std::vector<std::u16string> out;
    for (const auto& s : image.Sections()) {
        out.push_back(u"[" + std::u16string(image.SectionName(s)) + u"]");
        for (const auto& l : image.LinesOf(s))
            out.push_back(std::u16string(image.Name(l)) + (l.HasEquals ? u"=" : u"") +
                          std::u16string(image.Value(l)));
    }
    return out;
}

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);

    TMemIniFileW ini(u"");
    ini.LoadFromBytes(bytes);
    std::vector<std::u16string> names;
    ini.ReadSections(names);
    for (const auto& n : names) {
        std::vector<std::u16string> keys;
        ini.ReadSection(n, keys);
        for (const auto& k : keys)
            ini.ReadInteger(n, k, 0);
    }
    TMemIniFileW again(u"");
    again.LoadFromBytes(ini.SaveToBytes());
    Check(Dump(again) == Dump(ini));

    // Both readers see the same file the same way.
    IniFileImage image;
    image.Load(bytes);
    // The same picture with no section looked into before the changes below:
    // it reads each section's lines only when a change needs them.
    IniFileImage unread;
    unread.Load(bytes);
    Check(Dump(image) == Dump(ini));

    // A few changes named by the input itself.
    std::u16string section = names.empty() ? u"S" : names[size % names.size()];
    std::u16string key = u"k";
    if (!names.empty()) {
        std::vector<std::u16string> keys;
        ini.ReadSection(section, keys);
        if (!keys.empty())
            key = keys[size % keys.size()];
    }
    // Values may hold line breaks, NULs and U+2028 when the input asks for them.
    std::u16string value = u"v";
    if (size >= 2) {
        char16_t c = data[size - 1];
        if (data[0] & 1)
            c = static_cast<char16_t>((data[size - 2] << 8) | c);
        value.assign(1 + data[0] % 4, c);
    }
    for (int step = 0; step < 4; ++step) {
        IniFileImage::Edit edit;
        switch ((size + static_cast<size_t>(step)) % 4) {
        case 0:
            edit = image.PlanWrite(section, key, value);
            break;
        case 1:
            edit = image.PlanWrite(u"New" + value, key, value);
            break;
        case 2:
            if (!image.PlanDelete(section, key, edit))
                continue;
            break;
        default:
            if (!image.PlanErase(section, edit))
                continue;
            break;
        }
        image.Apply(edit);
        unread.Apply(edit);
        IniFileImage fresh;
        fresh.Load(EncodeIniUtf16Le(image.Text()));
        Check(Dump(fresh) == Dump(image));
    }
    Check(Dump(unread) == Dump(image));
    return 0;
}
