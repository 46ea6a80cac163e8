#include "core/IniFileW.h"

#include "core/CodePage.h"
#include "core/IniImageCache.h"
#include "core/ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string PathOf(const std::u16string& fileName) {
    return WideToUtf8(fileName);
}

bool PwriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

std::string Utf16Le(std::u16string_view text) {
    std::string out;
    AppendUtf16Le(out, text);
    return out;
}

// Writes the splice in place when the file allows it; false when the file
// needs a full rewrite instead. Throws EIniFileWException after undoing a
// failed in-place write.
bool WriteInPlace(IniImageCache::Entry& e, const IniFileImage::Edit& edit,
                  const std::u16string& fileName) {
    const IniFileImage& image = e.Image;
    bool append = image.IsAppend(edit);
    if (!e.Stamp.Exists || !image.MatchesUtf16LeFile() ||
        e.Stamp.Size != static_cast<off_t>(2 + 2 * image.Text().size()) ||
        !(append || image.IsSameLength(edit)))
        return false;
    int fd = open(e.Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw EIniFileWException(fileName);
    struct stat st;
    if (fstat(fd, &st) != 0 || !(IniFileStamp::Of(st) == e.Stamp)) {
        // Replaced since we looked: leave it to a full rewrite of what we know.
        close(fd);
        return false;
    }
    off_t offset = static_cast<off_t>(2 + 2 * edit.Start);
    std::string bytes = Utf16Le(edit.Replacement);
    if (!PwriteAll(fd, bytes, offset)) {
        if (append)
            (void)!ftruncate(fd, e.Stamp.Size);
        else
            PwriteAll(
                fd,
                Utf16Le(
                    std::u16string_view(image.Text()).substr(edit.Start, edit.End - edit.Start)),
                offset);
        close(fd);
        e.Valid = false;
        throw EIniFileWException(fileName);
    }
    if (fstat(fd, &st) != 0) {
        close(fd);
        e.Valid = false;
        return true;
    }
    close(fd);
    e.Image.Apply(edit);
    IniImageCache::Refresh(e, st);
    return true;
}

void Commit(IniImageCache::Entry& e, const IniFileImage::Edit& edit,
            const std::u16string& fileName) {
    if (e.Unreadable)
        throw EIniFileWException(fileName);
    if (WriteInPlace(e, edit, fileName))
        return;
    std::u16string text = e.Image.Text();
    text.replace(edit.Start, edit.End - edit.Start, edit.Replacement);
    try {
        ReplaceFileContents(e.Path, EncodeIniUtf16Le(text));
    } catch (const std::system_error&) {
        throw EIniFileWException(fileName);
    }
    e.Image.ReplaceText(std::move(text));
    struct stat st;
    if (stat(e.Path.c_str(), &st) == 0)
        IniImageCache::Refresh(e, st);
    else
        e.Valid = false;
}

std::u16string Cut(std::u16string_view s) {
    return std::u16string(s.substr(0, std::min(s.size(), TIniFileW::MaxValueLength)));
}

} // namespace

void EnsureUnicodeFile(const std::u16string& fileName) {
    int fd = open(PathOf(fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    (void)!write(fd, "\xFF\xFE", 2);
    close(fd);
}

TIniFileW::TIniFileW(std::u16string fileName) : TCustomIniFileW(std::move(fileName)) {}

TIniFileW::~TIniFileW() {
    UpdateFile();
}

std::u16string TIniFileW::ReadString(const std::u16string& section, const std::u16string& key,
                                     const std::u16string& def) {
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    const IniFileImage& image = e->Image;
    const IniFileImage::Section* s = image.FindSection(section);
    const IniFileImage::Line* l = s ? image.FindKey(*s, key) : nullptr;
    return Cut(l ? image.Value(*l) : std::u16string_view(def));
}

void TIniFileW::WriteString(const std::u16string& section, const std::u16string& key,
                            const std::u16string& value) {
    EnsureUnicodeFile(FileName());
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    IniFileImage::Edit edit = e->Image.PlanWrite(section, key, value);
    // The same line again: the file already says it.
    if (edit.Target && e->Image.MatchesUtf16LeFile() &&
        e->Image.Raw(*edit.Target) == edit.Replacement)
        return;
    Commit(*e, edit, FileName());
}

void TIniFileW::ReadSection(const std::u16string& section, std::vector<std::u16string>& target) {
    target.clear();
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    const IniFileImage& image = e->Image;
    if (const IniFileImage::Section* s = image.FindSection(section))
        for (const auto& l : s->Lines)
            if (l.HasEquals)
                target.emplace_back(image.Name(l));
}

void TIniFileW::ReadSections(std::vector<std::u16string>& target) {
    target.clear();
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    for (const auto& s : e->Image.Sections())
        target.emplace_back(e->Image.SectionName(s));
}

void TIniFileW::ReadSectionValues(const std::u16string& section,
                                  std::vector<std::u16string>& target) {
    std::vector<std::u16string> names;
    ReadSection(section, names);
    target.clear();
    for (const auto& n : names)
        target.push_back(n + u"=" + ReadString(section, n, u""));
}

void TIniFileW::EraseSection(const std::u16string& section) {
    EnsureUnicodeFile(FileName());
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    IniFileImage::Edit edit;
    if (e->Image.PlanErase(section, edit))
        Commit(*e, edit, FileName());
}

void TIniFileW::DeleteKey(const std::u16string& section, const std::u16string& key) {
    EnsureUnicodeFile(FileName());
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    IniFileImage::Edit edit;
    if (e->Image.PlanDelete(section, key, edit))
        Commit(*e, edit, FileName());
}

void TIniFileW::UpdateFile() {}
