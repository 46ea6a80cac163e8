#include "core/IniFileW.h"

#include "core/CodePage.h"
#include "core/IniImageCache.h"
#include "core/ReplaceFile.h"

#include <bit>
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

// The UTF-16LE bytes of `text`: on a little-endian machine the text's own
// memory, else a conversion kept in `scratch`. Written straight from the
// picture, a rewrite of the store's index needs no megabytes of copy (which
// a check would touch page by page, every time).
std::string_view Utf16LeBytes(std::u16string_view text, std::string& scratch) {
    if constexpr (std::endian::native == std::endian::little) {
        return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
    } else {
        scratch.clear();
        AppendUtf16Le(scratch, text);
        return scratch;
    }
}

enum class Written { Done, NeedsRewrite, Stale };

// Writes the splice in place when the file allows it. Throws
// EIniFileWException after undoing a failed in-place write.
Written WriteInPlace(IniImageCache::Entry& e, const IniFileImage::Edit& edit,
                     const std::u16string& fileName) {
    const IniFileImage& image = e.Image;
    bool append = image.IsAppend(edit);
    if (!e.Stamp.Exists || !image.MatchesUtf16LeFile() ||
        e.Stamp.Size != static_cast<off_t>(2 + 2 * image.Text().size()) ||
        !(append || image.IsSameLength(edit)))
        return Written::NeedsRewrite;
    int fd = open(e.Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw EIniFileWException(fileName);
    struct stat st;
    if (fstat(fd, &st) != 0 || !(IniFileStamp::Of(st) == e.Stamp)) {
        // Changed since we looked: the edit was planned on an old picture.
        close(fd);
        return Written::Stale;
    }
    // Data files are the user's alone (settings.ini holds passwords): one
    // left readable by others, by an older run or by hand, is closed first.
    if ((st.st_mode & 077) != 0)
        (void)!fchmod(fd, st.st_mode & 0700);
    off_t offset = static_cast<off_t>(2 + 2 * edit.Start);
    std::string scratch;
    if (!PwriteAll(fd, Utf16LeBytes(edit.Replacement, scratch), offset)) {
        if (append)
            (void)!ftruncate(fd, e.Stamp.Size);
        else
            PwriteAll(
                fd,
                Utf16LeBytes(
                    std::u16string_view(image.Text()).substr(edit.Start, edit.End - edit.Start),
                    scratch),
                offset);
        close(fd);
        e.Valid = false;
        throw EIniFileWException(fileName);
    }
    if (fstat(fd, &st) != 0) {
        close(fd);
        e.Valid = false;
        return Written::Done;
    }
    close(fd);
    e.Image.Apply(edit);
    IniImageCache::Refresh(e, st);
    return Written::Done;
}

Written Commit(IniImageCache::Entry& e, const IniFileImage::Edit& edit,
               const std::u16string& fileName) {
    if (e.Unreadable)
        throw EIniFileWException(fileName);
    Written w = WriteInPlace(e, edit, fileName);
    if (w != Written::NeedsRewrite)
        return w;
    // Someone else may have changed the file since Acquire looked at it.
    struct stat now;
    IniFileStamp current;
    if (stat(e.Path.c_str(), &now) == 0)
        current = IniFileStamp::Of(now);
    if (!(current == e.Stamp))
        return Written::Stale;
    // The new file written straight from the picture and the edit: no copy
    // of the whole text, and the picture takes the edit as the file did.
    const std::u16string_view text = e.Image.Text();
    std::string before, replacement, after;
    try {
        ReplaceFileContents(e.Path,
                            {std::string_view("\xFF\xFE", 2),
                             Utf16LeBytes(text.substr(0, edit.Start), before),
                             Utf16LeBytes(edit.Replacement, replacement),
                             Utf16LeBytes(text.substr(edit.End), after)},
                            TFileAccess::OwnerOnly);
    } catch (const std::system_error&) {
        throw EIniFileWException(fileName);
    }
    e.Image.ApplyRewritten(edit);
    struct stat st;
    if (stat(e.Path.c_str(), &st) == 0)
        IniImageCache::Refresh(e, st);
    else
        e.Valid = false;
    return Written::Done;
}

// Plans the change on the current picture of the file and writes it; when
// the file changed under the plan, reads it again and plans anew.
template <typename Plan> void Change(const std::u16string& fileName, Plan plan) {
    auto e = IniImageCache::Instance().Acquire(PathOf(fileName));
    for (int attempt = 0;; ++attempt) {
        IniFileImage::Edit edit;
        if (!plan(e->Image, edit))
            return;
        if (Commit(*e, edit, fileName) != Written::Stale)
            return;
        if (attempt == 3)
            throw EIniFileWException(fileName);
        IniImageCache::Instance().Reload(*e);
    }
}

// The usual case of AppendSections: new sections added at the end of a file
// that is exactly its picture. They are planned straight on the picture, not
// on a copy of it (which for the incoming store's index costs more than the
// sections themselves), and written in place. False when another change is
// needed (a section already there, a file in another encoding, a file
// changed by someone else): the picture is then read again and nothing was
// written. A failed write throws after cutting the file back.
bool AppendInPlace(IniImageCache::Entry& e, const std::vector<TIniSectionValues>& sections,
                   const std::u16string& fileName) {
    IniFileImage& image = e.Image;
    const std::size_t before = image.Text().size();
    if (e.Unreadable || !e.Stamp.Exists || !image.MatchesUtf16LeFile() ||
        e.Stamp.Size != static_cast<off_t>(2 + 2 * before) || image.ParseEnd() != before)
        return false;
    std::size_t more = 0;
    for (const TIniSectionValues& section : sections) {
        more += section.Name.size() + 6;
        for (const auto& [key, value] : section.Values)
            more += key.size() + value.size() + 3;
    }
    image.Reserve(more);
    for (const TIniSectionValues& section : sections) {
        // A new record is one splice and one parse, not one per key.
        if (IniFileImage::Edit whole; image.PlanNewSection(section.Name, section.Values, whole)) {
            if (!image.IsAppend(whole)) {
                IniImageCache::Instance().Reload(e);
                return false;
            }
            image.Apply(whole);
            continue;
        }
        for (const auto& [key, value] : section.Values) {
            IniFileImage::Edit one = image.PlanWrite(section.Name, key, value);
            if (!image.IsAppend(one)) {
                IniImageCache::Instance().Reload(e);
                return false;
            }
            image.Apply(one);
        }
    }
    if (image.Text().size() == before)
        return true;
    int fd = open(e.Path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        IniImageCache::Instance().Reload(e);
        throw EIniFileWException(fileName);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !(IniFileStamp::Of(st) == e.Stamp)) {
        close(fd);
        IniImageCache::Instance().Reload(e);
        return false;
    }
    // As WriteInPlace: the user's data files are the user's alone.
    if ((st.st_mode & 077) != 0)
        (void)!fchmod(fd, st.st_mode & 0700);
    std::string scratch;
    if (!PwriteAll(fd, Utf16LeBytes(std::u16string_view(image.Text()).substr(before), scratch),
                   static_cast<off_t>(2 + 2 * before))) {
        (void)!ftruncate(fd, e.Stamp.Size);
        close(fd);
        e.Valid = false;
        throw EIniFileWException(fileName);
    }
    const bool stamped = fstat(fd, &st) == 0;
    close(fd);
    if (stamped)
        IniImageCache::Refresh(e, st);
    else
        e.Valid = false;
    return true;
}

std::u16string Cut(std::u16string_view s) {
    return std::u16string(s.substr(0, std::min(s.size(), TIniFileW::MaxValueLength)));
}

} // namespace

void EnsureUnicodeFile(const std::u16string& fileName) {
    int fd = open(PathOf(fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    Change(FileName(), [&](const IniFileImage& image, IniFileImage::Edit& edit) {
        edit = image.PlanWrite(section, key, value);
        // The same line again: the file already says it.
        return !(edit.ChangesLine() && image.MatchesUtf16LeFile() &&
                 image.TargetRaw(edit) == edit.Replacement);
    });
}

void TIniFileW::AppendSections(const std::vector<TIniSectionValues>& sections) {
    if (sections.empty())
        return;
    EnsureUnicodeFile(FileName());
    {
        auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
        if (AppendInPlace(*e, sections, FileName()))
            return;
    }
    Change(FileName(), [&](const IniFileImage& image, IniFileImage::Edit& edit) {
        // The writes are planned one by one on a copy, exactly as WriteString
        // would make them, so the file can't come out different.
        IniFileImage planned = image;
        for (const TIniSectionValues& section : sections) {
            for (const auto& [key, value] : section.Values) {
                IniFileImage::Edit one = planned.PlanWrite(section.Name, key, value);
                if (one.ChangesLine() && planned.TargetRaw(one) == one.Replacement)
                    continue;
                planned.Apply(one);
            }
        }
        const std::u16string& before = image.Text();
        const std::u16string& after = planned.Text();
        if (after == before && image.MatchesUtf16LeFile())
            return false;
        edit = IniFileImage::Edit{};
        if (after.size() > before.size() && after.compare(0, before.size(), before) == 0) {
            edit.Start = edit.End = before.size();
            edit.Replacement = after.substr(before.size());
        } else {
            edit.End = before.size();
            edit.Replacement = after;
        }
        return true;
    });
}

void TIniFileW::ReadSection(const std::u16string& section, std::vector<std::u16string>& target) {
    target.clear();
    auto e = IniImageCache::Instance().Acquire(PathOf(FileName()));
    const IniFileImage& image = e->Image;
    if (const IniFileImage::Section* s = image.FindSection(section))
        for (const auto& l : image.LinesOf(*s))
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
    Change(FileName(), [&](const IniFileImage& image, IniFileImage::Edit& edit) {
        return image.PlanErase(section, edit);
    });
}

void TIniFileW::DeleteKey(const std::u16string& section, const std::u16string& key) {
    EnsureUnicodeFile(FileName());
    Change(FileName(), [&](const IniFileImage& image, IniFileImage::Edit& edit) {
        return image.PlanDelete(section, key, edit);
    });
}

void TIniFileW::UpdateFile() {}
