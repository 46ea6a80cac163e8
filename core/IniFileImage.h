#pragma once
// The parsed picture of an INI file that TIniFileW works on: the file's whole
// text plus where each section and line sits in it, so that a change can be
// turned into one splice of the text (and of the file) and lookups need no
// reparse. Sections and keys are found by the same rules as TMemIniFileW
// after loading: the later of two equal names wins.

#include "core/IniText.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFileImage {
public:
    struct Line {
        std::size_t Start = 0, End = 0; // untrimmed content, line end excluded
        std::size_t NameStart = 0, NameEnd = 0;
        std::size_t ValueStart = 0, ValueEnd = 0;
        bool HasEquals = false;
    };
    class Section {
    public:
        std::size_t HeaderStart = 0, HeaderEnd = 0;
        std::size_t NameStart = 0, NameEnd = 0;
        // Where the line after the header starts.
        std::size_t BodyStart = 0;

    private:
        friend class IniFileImage;
        // The lines are read at the first look into the section (LinesOf):
        // a first check appends thousands of records that nobody reads
        // before the picture is let go. The image's owner serialises all
        // use of it, looks included.
        mutable bool LinesRead = false;
        mutable std::vector<Line> Lines;
        // Built once a section grows long; folded name -> index of its last line.
        mutable std::unordered_map<std::u16string, std::size_t> KeyIndex;
    };
    // One splice of the text: [Start, End) becomes Replacement.
    struct Edit {
        std::size_t Start = 0, End = 0;
        std::u16string Replacement;
        // The line being replaced, for a change of a value.
        static constexpr std::size_t None = static_cast<std::size_t>(-1);
        std::size_t TargetSection = None, TargetLine = None;
        bool ChangesLine() const { return TargetLine != None; }
    };

    void Load(std::string_view bytes);

    IniEncoding Encoding() const { return encoding_; }
    // True when the file on disk is exactly FF FE + Text() in UTF-16LE, so an
    // edit can be written in place at byte 2 + 2 * offset.
    bool MatchesUtf16LeFile() const { return encoding_ == IniEncoding::Utf16Le && !oddByte_; }
    const std::u16string& Text() const { return text_; }
    std::size_t ParseEnd() const { return parseEnd_; }

    const std::vector<Section>& Sections() const { return sections_; }
    // The section's lines in the order of the text, read now if not yet.
    const std::vector<Line>& LinesOf(const Section& s) const;
    const Section* FindSection(std::u16string_view name) const;
    const Line* FindKey(const Section& section, std::u16string_view key) const;
    std::u16string_view SectionName(const Section& s) const;
    std::u16string_view Name(const Line& l) const;
    std::u16string_view Value(const Line& l) const;
    std::u16string_view Raw(const Line& l) const;
    // The untrimmed text of the line an edit replaces.
    std::u16string_view TargetRaw(const Edit& e) const;

    // The splice each change needs. PlanErase and PlanDelete return false when
    // there is nothing to remove.
    Edit PlanWrite(std::u16string_view section, std::u16string_view key,
                   std::u16string_view value) const;
    // One splice that adds a section the file lacks, with its keys in order:
    // the very text that writing the keys one by one would add, planned and
    // parsed once. False when the one-by-one writes might come out otherwise
    // (the section is there, a name would not read back as itself, two keys
    // fold alike); the keys then go one by one.
    bool PlanNewSection(std::u16string_view section,
                        const std::vector<std::pair<std::u16string, std::u16string>>& values,
                        Edit& edit) const;
    bool PlanErase(std::u16string_view section, Edit& edit) const;
    bool PlanDelete(std::u16string_view section, std::u16string_view key, Edit& edit) const;

    // True when the edit adds text at the very end of the file.
    bool IsAppend(const Edit& e) const {
        return e.Start == e.End && e.Start == text_.size() && parseEnd_ == text_.size();
    }
    bool IsSameLength(const Edit& e) const {
        return e.End - e.Start == e.Replacement.size() && e.End > e.Start;
    }
    // Room for `more` code units of text to come, so that a run of appends
    // does not copy a large text at each growth. The room grows by half at
    // least: a check appends its records in batches, and room for just one
    // batch would copy the whole text (the store's index, megabytes) again
    // at every batch.
    void Reserve(std::size_t more) {
        const std::size_t needed = text_.size() + more;
        if (needed > text_.capacity())
            text_.reserve(std::max(needed, text_.capacity() + text_.capacity() / 2));
    }
    // Applies an edit that has reached the file; cheap for appends and
    // changes of one value, a full reparse otherwise.
    void Apply(const Edit& e);
    // The same after the whole file was written anew, which always makes it
    // UTF-16LE with its mark.
    void ApplyRewritten(const Edit& e);

private:
    // A new section at the end of the file, after one empty line: its header
    // line, for the section's lines to follow. The name must be safe text.
    Edit PlanSectionAtEnd(std::u16string_view section) const;
    void ParseAll();
    void ParseFrom(std::size_t from);
    // The line of `span` (`content` its trimmed part) when it is a key or a
    // bare name, not a comment, a blank line or a section header.
    bool ReadLine(const IniLineSpan& span, IniLineContent content, Line& l) const;
    void AddLine(const Section& s, Line l) const;
    // Moves every position after line `line` of section `section` by `delta`.
    void ShiftAfter(std::size_t section, std::size_t line, std::ptrdiff_t delta);
    void ReindexKeys(const Section& s) const;

    IniEncoding encoding_ = IniEncoding::Ansi;
    bool oddByte_ = false;
    std::u16string text_;
    std::size_t parseEnd_ = 0;
    std::vector<Section> sections_;
    std::unordered_map<std::u16string, std::size_t> sectionIndex_;
};
