#pragma once
// A Unicode INI file held whole in memory: read when the object is created,
// written back only by UpdateFile.
//
// Not safe for use by two threads at once, except after BuildAllIndexes():
// from then on, as long as nothing is written, every read only reads.

#include "core/CustomIniFileW.h"
#include "core/HashedStringListW.h"

#include <string>
#include <string_view>

class TMemIniFileW : public TCustomIniFileW {
public:
    // A missing file (or an empty name, or anything but a regular file, which
    // is never waited on) gives an empty object. An existing file that can't
    // be read throws std::system_error.
    explicit TMemIniFileW(std::u16string fileName);
    ~TMemIniFileW() override;

    std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                              const std::u16string& def) override;
    void WriteString(const std::u16string& section, const std::u16string& key,
                     const std::u16string& value) override;
    void ReadSection(const std::u16string& section, std::vector<std::u16string>& target) override;
    void ReadSections(std::vector<std::u16string>& target) override;
    void ReadSectionValues(const std::u16string& section,
                           std::vector<std::u16string>& target) override;
    void EraseSection(const std::u16string& section) override;
    void DeleteKey(const std::u16string& section, const std::u16string& key) override;
    // Writes the whole file (FF FE, UTF-16LE, CR LF, owner-only) through a
    // temporary file renamed over the old one. Throws std::system_error when
    // that fails; the old file and the object are then unchanged. A file that
    // was not read whole (see LoadedWhole) is never written back: the part
    // the parser did not reach would be lost; that throws as well
    // (EILSEQ), before anything is written.
    void UpdateFile() override;

    // False when the parser stopped before the end of what it was given (a
    // NUL byte ends the text): the object then holds only part of the file.
    bool LoadedWhole() const { return loadedWhole_; }

    // Drops everything held and parses the bytes as if they were the file.
    void LoadFromBytes(std::string_view bytes);
    // The bytes UpdateFile would write.
    std::string SaveToBytes() const;
    void Clear();

    // Builds the section index and every section's key index, so that reads
    // from several threads need no lock while nobody writes.
    void BuildAllIndexes();
    // Sum of index builds of the sections list and of every line list.
    uint64_t IndexBuilds() const;

    THashedStringListW& Sections() { return sections_; }

private:
    THashedStringListW* AddSection(const std::u16string& name);
    void LoadFromFile();

    THashedStringListW sections_;
    bool loadedWhole_ = true;
};
