/*
 * Keeps an INI file as one decoded UTF-16 text plus a parse that stores only offsets into it:
 * sections with their header and name ranges, and, once LinesOf is first asked for a section, its
 * key lines. Section and key names are matched after FoldName, and a repeated section name or key
 * resolves to the later one. Writes take two steps: PlanWrite, PlanNewSection, PlanErase and
 * PlanDelete compute an Edit, a range of text_ with its replacement, without changing anything,
 * and Apply splices it in. Because every stored position is an offset, Apply must follow each
 * splice by extending the parse, shifting offsets or parsing everything again.
 */
#include "core/IniFileImage.h"

#include <algorithm>

namespace {

// Sections up to this many lines are searched from the end; longer ones get
// a hash of their names.
constexpr std::size_t kKeyIndexFrom = 24;

bool IsSectionHeader(std::u16string_view text, IniLineContent t) {
    // "[]" passes too and yields a section with an empty name.
    return t.End - t.Begin >= 2 && text[t.Begin] == u'[' && text[t.End - 1] == u']';
}

} // namespace

void IniFileImage::Load(std::string_view bytes) {
    IniDecodedText decoded = DecodeIniBytes(bytes);
    // Load replaces the whole image; the encoding and odd-byte flag stay as found until
    // ApplyRewritten sets them.
    encoding_ = decoded.Encoding;
    oddByte_ = decoded.OddTrailingByte;
    text_ = std::move(decoded.Text);
    ParseAll();
}

void IniFileImage::ParseAll() {
    // ParseFrom only appends, so the old parse must be dropped first.
    sections_.clear();
    sectionIndex_.clear();
    ParseFrom(0);
}

void IniFileImage::AddLine(const Section& s, Line l) const {
    s.Lines.push_back(l);
    // At the 24th line the map is built over all lines read so far; after that each keyed line is
    // added as it arrives. Shorter sections have no map and are searched by FindKey from the end.
    if (s.Lines.size() == kKeyIndexFrom)
        ReindexKeys(s);
    else if (s.Lines.size() > kKeyIndexFrom && l.HasEquals)
        s.KeyIndex[FoldName(Name(l))] = s.Lines.size() - 1;
}

void IniFileImage::ReindexKeys(const Section& s) const {
    s.KeyIndex.clear();
    // Walking forward lets a later line overwrite an earlier one with the same folded name, so the
    // map gives the same line the backward search would.
    for (std::size_t i = 0; i < s.Lines.size(); ++i)
        if (s.Lines[i].HasEquals)
            s.KeyIndex[FoldName(Name(s.Lines[i]))] = i;
}

bool IniFileImage::ReadLine(const IniLineSpan& span, IniLineContent t, Line& l) const {
    std::u16string_view text = text_;
    const std::size_t b = t.Begin, e = t.End;
    // Blank lines, comments and section headers are not recorded; every other line is, with or
    // without "=".
    if (b == e || text[b] == u';' || IsSectionHeader(text, t))
        return false;
    l = Line{};
    l.Start = span.Start;
    l.End = span.End;
    std::size_t eq = text.substr(b, e - b).find(u'=');
    // Without "=", the whole content is the name and the value is empty, but HasEquals stays
    // false, so FindKey never returns the line.
    if (eq == std::u16string_view::npos) {
        l.NameStart = b;
        l.NameEnd = e;
        l.ValueStart = l.ValueEnd = e;
    } else {
        l.HasEquals = true;
        eq += b;
        l.NameStart = b;
        l.NameEnd = eq;
        // Only the name's right end and the value's left end are trimmed here; the other two ends
        // are the content bounds from t. For content "a = b" at offset 0, "=" is at 2, the name is
        // [0,1) "a" and the value is [4,5) "b".
        while (l.NameEnd > l.NameStart && IsIniBlank(text[l.NameEnd - 1]))
            --l.NameEnd;
        l.ValueStart = eq + 1;
        l.ValueEnd = e;
        while (l.ValueStart < l.ValueEnd && IsIniBlank(text[l.ValueStart]))
            ++l.ValueStart;
    }
    return true;
}

// Parses lines from `from`, which is the start of a line; lines before it
// are already parsed and the last section (if any) is the current one.
// Only section headers are read here; a section's other lines wait for
// LinesOf, unless they were read already.
void IniFileImage::ParseFrom(std::size_t from) {
    std::u16string_view text = text_;
    // Text before `from` holds no NUL, or parsing would have stopped there.
    parseEnd_ = from + IniTextEnd(text.substr(from));
    ForEachIniLine(text, from, parseEnd_, [&](const IniLineSpan& span) {
        const IniLineContent t = IniContentOf(text, span);
        if (IsSectionHeader(text, t)) {
            Section s;
            s.HeaderStart = span.Start;
            s.HeaderEnd = span.End;
            s.BodyStart = span.Next;
            s.NameStart = t.Begin + 1;
            s.NameEnd = t.End - 1;
            while (s.NameStart < s.NameEnd && IsIniBlank(text[s.NameStart]))
                ++s.NameStart;
            while (s.NameEnd > s.NameStart && IsIniBlank(text[s.NameEnd - 1]))
                --s.NameEnd;
            sections_.push_back(std::move(s));
            // Assignment overwrites, so a name repeated later points the index at the later
            // section.
            sectionIndex_[FoldName(SectionName(sections_.back()))] = sections_.size() - 1;
            return;
        }
        // Lines before the first header are dropped, and lines of a section not yet read wait for
        // LinesOf; only a section already read, the last one during an append, takes lines here.
        if (sections_.empty() || !sections_.back().LinesRead)
            return;
        if (Line l; ReadLine(span, t, l))
            AddLine(sections_.back(), l);
    });
}

const std::vector<IniFileImage::Line>& IniFileImage::LinesOf(const Section& s) const {
    if (s.LinesRead)
        return s.Lines;
    // The index comes from pointer arithmetic, so s must be an element of sections_, not a copy.
    const std::size_t index = static_cast<std::size_t>(&s - sections_.data());
    // A section's body runs to the next header or to parseEnd_, so text after a NUL never becomes
    // lines.
    const std::size_t end =
        index + 1 < sections_.size() ? sections_[index + 1].HeaderStart : parseEnd_;
    s.LinesRead = true;
    ForEachIniLine(text_, s.BodyStart, end, [&](const IniLineSpan& span) {
        if (Line l; ReadLine(span, IniContentOf(text_, span), l))
            AddLine(s, l);
    });
    return s.Lines;
}

const IniFileImage::Section* IniFileImage::FindSection(std::u16string_view name) const {
    auto it = sectionIndex_.find(FoldName(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFileImage::Line* IniFileImage::FindKey(const Section& section,
                                                std::u16string_view key) const {
    LinesOf(section);
    // The map is used once it exists or should exist; a section of 24 lines without any "=" has an
    // empty map and correctly finds nothing.
    if (!section.KeyIndex.empty() || section.Lines.size() >= kKeyIndexFrom) {
        auto it = section.KeyIndex.find(FoldName(key));
        return it == section.KeyIndex.end() ? nullptr : &section.Lines[it->second];
    }
    // Searching from the end means that with "a=1" then "A=2" the line "A=2" is found, as it is
    // with the map.
    for (auto it = section.Lines.rbegin(); it != section.Lines.rend(); ++it)
        if (it->HasEquals && SameName(Name(*it), key))
            return &*it;
    return nullptr;
}

std::u16string_view IniFileImage::SectionName(const Section& s) const {
    return std::u16string_view(text_).substr(s.NameStart, s.NameEnd - s.NameStart);
}

std::u16string_view IniFileImage::Name(const Line& l) const {
    return std::u16string_view(text_).substr(l.NameStart, l.NameEnd - l.NameStart);
}

std::u16string_view IniFileImage::Value(const Line& l) const {
    return std::u16string_view(text_).substr(l.ValueStart, l.ValueEnd - l.ValueStart);
}

std::u16string_view IniFileImage::Raw(const Line& l) const {
    return std::u16string_view(text_).substr(l.Start, l.End - l.Start);
}

std::u16string_view IniFileImage::TargetRaw(const Edit& e) const {
    // Empty when the edit targets no existing line.
    return e.ChangesLine() ? Raw(LinesOf(sections_.at(e.TargetSection)).at(e.TargetLine))
                           : std::u16string_view();
}

IniFileImage::Edit IniFileImage::PlanWrite(std::u16string_view givenSection,
                                           std::u16string_view givenKey,
                                           std::u16string_view value) const {
    // Every write of TIniFileW comes through here: names and value are made
    // one line each before they are placed.
    const std::u16string section = IniSafeText(givenSection);
    const std::u16string key = IniSafeText(givenKey);
    std::u16string line(key);
    line += u'=';
    line += IniSafeText(value);
    // Line ends are looked up only in the parsed part, before any NUL.
    std::u16string_view parsed = std::u16string_view(text_).substr(0, parseEnd_);
    Edit e;
    if (const Section* s = FindSection(section)) {
        // An existing key's line is replaced without its line break, and its place is recorded so
        // that Apply can patch the line in place.
        if (const Line* l = FindKey(*s, key)) {
            e.Start = l->Start;
            e.End = l->End;
            e.Replacement = std::move(line);
            e.TargetSection = static_cast<std::size_t>(s - sections_.data());
            e.TargetLine = static_cast<std::size_t>(l - s->Lines.data());
            return e;
        }
        // A new key goes right behind the section's last line.
        std::size_t anchor = s->Lines.empty() ? s->HeaderEnd : s->Lines.back().End;
        // Lines holds no blank or comment lines, so the new key lands before any that trail the
        // section.
        std::size_t lineEnd = IniLineEndLength(parsed, anchor);
        // For text "[s]\r\na=1" without a final break, anchor is 8 and no line end follows, so
        // "\r\nb=2\r\n" goes in at 8; had "\r\n" followed, "b=2\r\n" would go in at 10.
        if (lineEnd > 0) {
            e.Start = e.End = anchor + lineEnd;
            e.Replacement = line + u"\r\n";
        } else {
            e.Start = e.End = anchor;
            e.Replacement = u"\r\n" + line + u"\r\n";
        }
        return e;
    }
    // With no such section, a new one holding this single key is added at the end of the parsed
    // text.
    e = PlanSectionAtEnd(section);
    e.Replacement += line;
    e.Replacement += u"\r\n";
    return e;
}

IniFileImage::Edit IniFileImage::PlanSectionAtEnd(std::u16string_view section) const {
    std::u16string_view parsed = std::u16string_view(text_).substr(0, parseEnd_);
    std::u16string prefix;
    // The new section goes at parseEnd_, in front of a NUL and anything after it.
    std::size_t pos = parseEnd_;
    if (pos > 0) {
        if (!IsIniLineBreak(parsed[pos - 1])) {
            // The last line is unterminated: one line end closes it, and a second leaves a blank
            // line before the header.
            prefix = u"\r\n\r\n";
        } else {
            // Steps back over a final U+2028, then an LF, then a CR, each only if present; a
            // non-break character before that means a single line end, so one "\r\n" makes the
            // blank line. "a=1\r\n" gets "\r\n", "a=1\r\n\r\n" gets nothing, and empty text gets
            // nothing.
            std::size_t q = pos;
            if (q > 0 && parsed[q - 1] == u'\u2028')
                --q;
            if (q > 0 && parsed[q - 1] == u'\n')
                --q;
            if (q > 0 && parsed[q - 1] == u'\r')
                --q;
            if (q > 0 && !IsIniLineBreak(parsed[q - 1]))
                prefix = u"\r\n";
        }
    }
    Edit e;
    e.Start = e.End = pos;
    e.Replacement = std::move(prefix);
    e.Replacement += u'[';
    e.Replacement += section;
    e.Replacement += u"]\r\n";
    return e;
}

namespace {

// A key that "key=value" gives back as its name: nothing trimmed off, no "="
// to end it early, and not read as a comment or a section header.
bool ReadsBackAsItself(std::u16string_view key) {
    return !key.empty() && TrimIni(key).size() == key.size() &&
           key.find(u'=') == std::u16string_view::npos && key.front() != u';' &&
           key.front() != u'[';
}

} // namespace

bool IniFileImage::PlanNewSection(
    std::u16string_view section,
    const std::vector<std::pair<std::u16string, std::u16string>>& values, Edit& edit) const {
    // Nothing is planned when there are no values, when the name is empty or has blanks at its
    // ends that reading would trim, or when the section exists; edit is left untouched on every
    // false result.
    if (values.empty())
        return false;
    const std::u16string name = IniSafeText(section);
    if (name.empty() || TrimIni(name).size() != name.size() || FindSection(name))
        return false;
    // The lines are made straight into the splice; a store's record is one
    // of thousands a first check adds.
    Edit e = PlanSectionAtEnd(name);
    std::size_t more = 0;
    for (const auto& [key, value] : values)
        more += key.size() + value.size() + 3;
    e.Replacement.reserve(e.Replacement.size() + more);
    // Where each key sits in the splice, to compare the next ones with.
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    // Offsets stay valid when Replacement reallocates as it grows; views into it would not.
    keys.reserve(values.size());
    for (const auto& [key, value] : values) {
        const std::size_t keyStart = e.Replacement.size();
        AppendIniSafeText(e.Replacement, key);
        const std::u16string_view safeKey = std::u16string_view(e.Replacement).substr(keyStart);
        if (!ReadsBackAsItself(safeKey))
            return false;
        // Each key is compared with every earlier one, because two keys that SameName matches
        // would leave FindKey returning only the later.
        for (const auto& [start, length] : keys)
            if (SameName(std::u16string_view(e.Replacement).substr(start, length), safeKey))
                return false;
        keys.emplace_back(keyStart, safeKey.size());
        e.Replacement += u'=';
        AppendIniSafeText(e.Replacement, value);
        e.Replacement += u"\r\n";
    }
    // edit is written only after every key has passed.
    edit = std::move(e);
    return true;
}

bool IniFileImage::PlanErase(std::u16string_view section, Edit& edit) const {
    const Section* s = FindSection(section);
    if (!s)
        return false;
    std::size_t index = static_cast<std::size_t>(s - sections_.data());
    edit = Edit{};
    edit.Start = s->HeaderStart;
    // The erase runs from the header to the next header or parseEnd_, so comments and blank lines
    // inside the section go too; with a repeated name, only the later section, the one FindSection
    // returns, is removed.
    edit.End = index + 1 < sections_.size() ? sections_[index + 1].HeaderStart : parseEnd_;
    return true;
}

bool IniFileImage::PlanDelete(std::u16string_view section, std::u16string_view key,
                              Edit& edit) const {
    const Section* s = FindSection(section);
    const Line* l = s ? FindKey(*s, key) : nullptr;
    if (!l)
        return false;
    edit = Edit{};
    edit.Start = l->Start;
    // The line's own line end goes with it, so no blank line is left behind.
    edit.End = l->End + IniLineEndLength(std::u16string_view(text_).substr(0, parseEnd_), l->End);
    return true;
}

void IniFileImage::Apply(const Edit& e) {
    std::u16string_view r = e.Replacement;
    if (IsAppend(e) && !r.empty()) {
        // Parsing can go on from the old end when the new text can't merge
        // with a line end already there (CR + LF, or a line end + U+2028).
        std::size_t from = text_.size();
        bool endsWithBreak = from > 0 && IsIniLineBreak(text_[from - 1]);
        bool mergeRisk =
            endsWithBreak && (r[0] == u'\u2028' || (r[0] == u'\n' && text_[from - 1] == u'\r'));
        // Text ending in "\r" with r starting "\n" would become one CR LF and change the old last
        // line, so a full parse follows. Text ending mid-line is likewise parsed again unless r
        // starts with CR or LF, which ends that line.
        if (from == 0 || (!mergeRisk && (endsWithBreak || r[0] == u'\r' || r[0] == u'\n'))) {
            text_.append(r);
            // Only the appended part is parsed; sections already read keep their lines, and the
            // last one takes any new key lines before a new header.
            ParseFrom(from);
            return;
        }
    }
    Line* target = nullptr;
    if (e.ChangesLine()) {
        const Section& s = sections_.at(e.TargetSection);
        // LinesOf reads the section if needed, so target points into its line list.
        LinesOf(s);
        target = &s.Lines.at(e.TargetLine);
    }
    // The in-place path is taken only when the edit replaces exactly the target line's text, as
    // PlanWrite does for an existing key.
    if (target && e.End > e.Start && e.Start == target->Start && e.End == target->End) {
        bool plain = true;
        for (char16_t c : r)
            if (IsIniLineBreak(c) || c == 0)
                plain = false;
        std::u16string_view t = TrimIni(r);
        // After trimming, r must still read as a key line: not empty, not a comment, not a header.
        if (plain && !t.empty() && t.front() != u';' && !(t.front() == u'[' && t.back() == u']')) {
            std::size_t eq = t.find(u'=');
            Line* l = target;
            // Folded before the replace, since Name views text_ and the old name is about to be
            // overwritten.
            std::u16string oldName = FoldName(Name(*l));
            text_.replace(e.Start, e.End - e.Start, r);
            // b is where the trimmed text starts in text_ after the splice.
            std::size_t b = static_cast<std::size_t>(t.data() - r.data()) + e.Start;
            if (eq != std::u16string_view::npos) {
                // n starts as a copy, so Start and HasEquals carry over.
                Line n = *l;
                n.End = e.Start + r.size();
                n.NameStart = b;
                n.NameEnd = b + eq;
                while (n.NameEnd > n.NameStart && IsIniBlank(text_[n.NameEnd - 1]))
                    --n.NameEnd;
                n.ValueStart = b + eq + 1;
                n.ValueEnd = b + t.size();
                while (n.ValueStart < n.ValueEnd && IsIniBlank(text_[n.ValueStart]))
                    ++n.ValueStart;
                // Only a line keeping the same folded name leaves its KeyIndex entry and the
                // backward search correct; a renamed key, or a line without "=", goes to ParseAll.
                if (FoldName(std::u16string_view(text_).substr(
                        n.NameStart, n.NameEnd - n.NameStart)) == oldName) {
                    *l = n;
                    // A value of another length (a counter that gains a
                    // digit) moves everything after it, which is cheaper to
                    // shift than to parse again.
                    if (r.size() != e.End - e.Start)
                        ShiftAfter(e.TargetSection, e.TargetLine,
                                   static_cast<std::ptrdiff_t>(e.Start + r.size()) -
                                       static_cast<std::ptrdiff_t>(e.End));
                    return;
                }
            }
            ParseAll();
            return;
        }
    }
    // Any other edit (insert, delete, erase, or a line that no longer reads as the same key)
    // rebuilds the whole parse.
    text_.replace(e.Start, e.End - e.Start, r);
    ParseAll();
}

// Moves every offset after the given line by delta, which may be negative. Unread sections have no
// lines, so only their header offsets move. sectionIndex_ and KeyIndex hold indexes, not offsets,
// and need no change.
void IniFileImage::ShiftAfter(std::size_t section, std::size_t line, std::ptrdiff_t delta) {
    auto move = [delta](std::size_t& pos) {
        pos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pos) + delta);
    };
    auto moveLine = [&](Line& l) {
        for (std::size_t* pos :
             {&l.Start, &l.End, &l.NameStart, &l.NameEnd, &l.ValueStart, &l.ValueEnd})
            move(*pos);
    };
    // Sections and their lines lie in the order of the text.
    std::vector<Line>& lines = sections_[section].Lines;
    for (std::size_t i = line + 1; i < lines.size(); ++i)
        moveLine(lines[i]);
    for (std::size_t i = section + 1; i < sections_.size(); ++i) {
        Section& s = sections_[i];
        for (std::size_t* pos :
             {&s.HeaderStart, &s.HeaderEnd, &s.BodyStart, &s.NameStart, &s.NameEnd})
            move(*pos);
        for (Line& l : s.Lines)
            moveLine(l);
    }
    // parseEnd_ moves too, so parsing still stops at the same NUL or at the text end.
    move(parseEnd_);
}

void IniFileImage::ApplyRewritten(const Edit& e) {
    // The image is set to UTF-16 LE with no odd trailing byte before the splice.
    encoding_ = IniEncoding::Utf16Le;
    oddByte_ = false;
    Apply(e);
}
