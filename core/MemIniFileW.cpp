/*
 * Loads an INI file into a list of sections, each holding a list of "key=value" lines, and serves
 * reads and writes from those lists until UpdateFile writes them back whole. Loading reads the raw
 * bytes, decodes them with DecodeIniBytes and walks them with ForEachIniLine. Saving rebuilds the
 * text from the lists as UTF-16LE with a byte-order mark. Written names and values have
 * line-breaking characters replaced, so each entry stays one line. After a write the image cache
 * forgets the path, so cached readers parse it again.
 */
#include "core/MemIniFileW.h"

#include "core/CodePage.h"
#include "core/IniImageCache.h"
#include "core/IniText.h"
#include "core/ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

TMemIniFileW::TMemIniFileW(std::u16string fileName) : TCustomIniFileW(std::move(fileName)) {
    LoadFromFile();
}

TMemIniFileW::~TMemIniFileW() = default;

void TMemIniFileW::LoadFromFile() {
    if (FileName().empty())
        return;
    const std::string path = WideToUtf8(FileName());
    // Opened without waiting, then read only when it is a regular file: a
    // folder, device or FIFO in its place gives an empty object rather than
    // a hang or an endless read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file or a missing folder on the path gives an empty object; any other open
        // failure, such as EACCES, throws.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throw std::system_error(errno, std::generic_category(), path);
    }
    struct stat st;
    // A failed fstat is treated like a non-regular file: an empty object and no error.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    std::string bytes;
    char buf[65536];
    // Reads until read returns 0 rather than trusting st_size; EINTR repeats the same read.
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first, since close may change it.
            int err = errno;
            close(fd);
            throw std::system_error(err, std::generic_category(), path);
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    LoadFromBytes(bytes);
}

void TMemIniFileW::Clear() {
    sections_.Clear();
    // An empty object counts as read whole, so it may be written back.
    loadedWhole_ = true;
}

THashedStringListW* TMemIniFileW::AddSection(const std::u16string& name) {
    auto lines = std::make_unique<THashedStringListW>();
    // Each key list follows the section list's case sensitivity, so sections and keys compare by
    // the same rule.
    lines->SetCaseSensitive(sections_.CaseSensitive());
    THashedStringListW* raw = lines.get();
    sections_.AddObject(name, std::move(lines));
    return raw;
}

void TMemIniFileW::LoadFromBytes(std::string_view bytes) {
    Clear();
    IniDecodedText decoded = DecodeIniBytes(bytes);
    std::u16string_view text = decoded.Text;
    // Example: a text of 10 units with a NUL at 4 ends at 4, lines from there on are never parsed,
    // and this becomes false.
    loadedWhole_ = IniTextEnd(text) == text.size();
    THashedStringListW* current = nullptr;
    ForEachIniLine(text, 0, IniTextEnd(text), [&](const IniLineSpan& span) {
        std::u16string_view line = TrimIni(IniLineText(text, span));
        if (line.empty() || line.front() == u';')
            return;
        // "[]" gives a section with an empty name. "[a] x" is no section and, lacking '=', is kept
        // as a line without a key.
        if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
            current = AddSection(std::u16string(TrimIni(line.substr(1, line.size() - 2))));
            return;
        }
        // Lines before the first section header are dropped.
        if (!current)
            return;
        std::size_t eq = line.find(u'=');
        // A line without '=' is kept as it is; ReadSection reports it with an empty name.
        if (eq == std::u16string_view::npos) {
            current->Add(std::u16string(line));
            return;
        }
        // Blanks around key and value are removed, so "  a = b " is stored as "a=b".
        std::u16string joined(TrimIni(line.substr(0, eq)));
        joined += u'=';
        joined += TrimIni(line.substr(eq + 1));
        current->Add(std::move(joined));
    });
}

std::u16string TMemIniFileW::ReadString(const std::u16string& section, const std::u16string& key,
                                        const std::u16string& def) {
    int s = sections_.IndexOf(section);
    if (s < 0)
        return def;
    THashedStringListW* lines = sections_.Objects(s);
    int k = lines->IndexOfName(key);
    if (k < 0)
        return def;
    // The value starts at key.size() + 1, past the name and its '='.
    return lines->Strings(k).substr(key.size() + 1);
}

void TMemIniFileW::WriteString(const std::u16string& givenSection, const std::u16string& givenKey,
                               const std::u16string& value) {
    // Names too: a section or key that can't be one line would be read back
    // as something else.
    const std::u16string section = IniSafeText(givenSection);
    const std::u16string key = IniSafeText(givenKey);
    int s = sections_.IndexOf(section);
    THashedStringListW* lines = s < 0 ? AddSection(section) : sections_.Objects(s);
    std::u16string line = key + u"=" + IniSafeText(value);
    // An existing key is replaced where it stands; a new key goes to the end of its section.
    int k = lines->IndexOfName(key);
    if (k >= 0)
        lines->Put(k, std::move(line));
    else
        lines->Add(std::move(line));
}

void TMemIniFileW::ReadSection(const std::u16string& section, std::vector<std::u16string>& target) {
    target.clear();
    int s = sections_.IndexOf(section);
    if (s < 0)
        return;
    const THashedStringListW* lines = sections_.Objects(s);
    for (int i = 0; i < lines->Count(); ++i) {
        const std::u16string& l = lines->Strings(i);
        std::size_t eq = l.find(u'=');
        target.push_back(eq == std::u16string::npos ? std::u16string() : l.substr(0, eq));
    }
}

void TMemIniFileW::ReadSections(std::vector<std::u16string>& target) {
    target = sections_.ToVector();
}

void TMemIniFileW::ReadSectionValues(const std::u16string& section,
                                     std::vector<std::u16string>& target) {
    target.clear();
    int s = sections_.IndexOf(section);
    if (s >= 0)
        target = sections_.Objects(s)->ToVector();
}

void TMemIniFileW::EraseSection(const std::u16string& section) {
    int s = sections_.IndexOf(section);
    if (s >= 0)
        sections_.Delete(s);
}

void TMemIniFileW::DeleteKey(const std::u16string& section, const std::u16string& key) {
    int s = sections_.IndexOf(section);
    if (s < 0)
        return;
    THashedStringListW* lines = sections_.Objects(s);
    int k = lines->IndexOfName(key);
    if (k >= 0)
        lines->Delete(k);
}

// Each section ends with an empty line. Comments and blank lines of the read file are not written
// again, since the parser dropped them.
std::string TMemIniFileW::SaveToBytes() const {
    std::u16string text;
    for (int s = 0; s < sections_.Count(); ++s) {
        text += u'[';
        text += sections_.Strings(s);
        text += u"]\r\n";
        const THashedStringListW* lines = sections_.Objects(s);
        for (int i = 0; i < lines->Count(); ++i) {
            text += lines->Strings(i);
            text += u"\r\n";
        }
        text += u"\r\n";
    }
    return EncodeIniUtf16Le(text);
}

void TMemIniFileW::UpdateFile() {
    const std::string path = WideToUtf8(FileName());
    // Checked before any text is built, so a file read only in part is never overwritten.
    if (!loadedWhole_)
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                path +
                                    " holds a NUL byte; writing it back would lose what follows");
    ReplaceFileContents(path, SaveToBytes(), TFileAccess::OwnerOnly);
    // Forgetting after the replace makes the next cached Acquire of this path read the new file.
    IniImageCache::Instance().Forget(path);
}

void TMemIniFileW::BuildAllIndexes() {
    sections_.BuildIndexes();
    for (int s = 0; s < sections_.Count(); ++s)
        sections_.Objects(s)->BuildIndexes();
}

uint64_t TMemIniFileW::IndexBuilds() const {
    uint64_t n = sections_.IndexBuilds();
    for (int s = 0; s < sections_.Count(); ++s)
        n += sections_.Objects(s)->IndexBuilds();
    return n;
}
