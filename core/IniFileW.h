#pragma once
// A Unicode INI file every call of which reaches the file at once: a read
// gives the value the file holds at that moment, a write is in the file when
// the call returns. Files written here are UTF-16LE with FF FE and CR LF.
//
// Names match by the A-Z folding rule. Of two sections or keys with the same
// name the later one is read, written, erased and deleted, as TMemIniFileW
// does after loading the same file, so both classes always agree on a file.
// Values read back trimmed, as TMemIniFileW reads them after loading; a read
// gives at most 2047 characters. A file without the UTF-16LE mark (UTF-8,
// UTF-16BE or 8-bit) is read as TMemIniFileW reads it; the first write turns
// it into UTF-16LE with FF FE by a full rewrite.
//
// How a change reaches the file: a new section, or a new key of the file's
// last section, is appended at the end; a value whose line keeps its length
// is overwritten in place; anything else rewrites the whole file through a
// temporary file renamed over it (see ReplaceFile.h). An append or overwrite
// that fails is undone (the file is cut back to its old size, or the old
// bytes are put back) before EIniFileWException is raised.
//
// Files are written owner-only: a new file is created 0600, and a file
// open to group or others loses those bits at its next write.
//
// The parsed file is kept in a process-wide cache (IniImageCache.h), so reads
// and writes cost one stat() while nobody else changes the file.

#include "core/CustomIniFileW.h"

#include <utility>
#include <vector>

// A section's keys and values, to be written in this order.
struct TIniSectionValues {
    std::u16string Name;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
};

class TIniFileW : public TCustomIniFileW {
public:
    explicit TIniFileW(std::u16string fileName);
    ~TIniFileW() override;

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override;
    // Raises EIniFileWException when the file can't be written.
    void WriteString(const std::u16string& section, const std::u16string& key,
                     const std::u16string& value) override;
    // Names of the section's lines holding "=", in file order.
    void ReadSection(const std::u16string& section, std::vector<std::u16string>& target) override;
    void ReadSections(std::vector<std::u16string>& target) override;
    // name=value for each name of ReadSection, the value as ReadString gives it.
    void ReadSectionValues(const std::u16string& section,
                           std::vector<std::u16string>& target) override;
    // Removes the header, its lines and everything up to the next section.
    // Raises EIniFileWException when the file can't be written.
    void EraseSection(const std::u16string& section) override;
    // Raises EIniFileWException when the file can't be written: a key that
    // silently stayed would come back at the next start.
    void DeleteKey(const std::u16string& section, const std::u16string& key) override;
    // Writes every key of the sections as WriteString would write them one
    // after another, but in one write of the file: an append when all of them
    // land at its end (new sections), else one rewrite. The file ends up with
    // the same bytes either way, and holds all of them or none: a failed
    // append is cut back to the old size. Raises EIniFileWException.
    void AppendSections(const std::vector<TIniSectionValues>& sections);
    // Every write is already in the file; nothing is held back.
    void UpdateFile() override;

    // Longest value a read returns.
    static constexpr std::size_t MaxValueLength = 2047;
};

// Creates the file (0600) with the two bytes FF FE when it does not exist. A
// failure is ignored: the write that follows reports it.
void EnsureUnicodeFile(const std::u16string& fileName);
