#pragma once
// Common face of the two Unicode INI classes. Section and key names match
// when equal after folding "a".."z" to "A".."Z".
//
// Every section name, key and value written has CR, LF, NUL, U+0085, U+2028
// and U+2029 replaced by a space (IniSafeText): written texts come from
// strangers too, and must never become lines of the file of their own.
//
// Date, time and float values are kept as text in fixed formats, independent
// of the user's locale, so that a file means the same on every machine:
//   date       yyyy-mm-dd            (2026-03-09)
//   time       hh:nn:ss              (07:05:00)
//   date-time  yyyy-mm-dd hh:nn:ss   (the date alone when the time is midnight)
//   float      shortest text that reads back exactly, "." as decimal separator

#include "core/DateTime.h"
#include "core/IniFileWException.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

class TCustomIniFileW {
public:
    explicit TCustomIniFileW(std::u16string fileName);
    virtual ~TCustomIniFileW();
    TCustomIniFileW(const TCustomIniFileW&) = delete;
    TCustomIniFileW& operator=(const TCustomIniFileW&) = delete;

    virtual std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                                      const std::u16string& def) = 0;
    virtual void WriteString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& value) = 0;
    virtual int32_t ReadInteger(const std::u16string& section, const std::u16string& key,
                                int32_t def);
    virtual void WriteInteger(const std::u16string& section, const std::u16string& key,
                              int32_t value);
    virtual bool ReadBool(const std::u16string& section, const std::u16string& key, bool def);
    virtual void WriteBool(const std::u16string& section, const std::u16string& key, bool value);
    // Hex pairs of the value become bytes written at the stream's position;
    // returns their number (0, stream untouched, for an empty value).
    virtual int32_t ReadBinaryStream(const std::u16string& section, const std::u16string& key,
                                     std::ostream& stream);
    virtual TDateTime ReadDate(const std::u16string& section, const std::u16string& key,
                               TDateTime def);
    virtual TDateTime ReadDateTime(const std::u16string& section, const std::u16string& key,
                                   TDateTime def);
    virtual double ReadFloat(const std::u16string& section, const std::u16string& key, double def);
    virtual TDateTime ReadTime(const std::u16string& section, const std::u16string& key,
                               TDateTime def);
    // The bytes from the stream's position to its end, as upper-case hex pairs.
    virtual void WriteBinaryStream(const std::u16string& section, const std::u16string& key,
                                   std::istream& stream);
    virtual void WriteDate(const std::u16string& section, const std::u16string& key,
                           TDateTime value);
    virtual void WriteDateTime(const std::u16string& section, const std::u16string& key,
                               TDateTime value);
    virtual void WriteFloat(const std::u16string& section, const std::u16string& key, double value);
    virtual void WriteTime(const std::u16string& section, const std::u16string& key,
                           TDateTime value);
    // target receives the names of the section's lines.
    virtual void ReadSection(const std::u16string& section,
                             std::vector<std::u16string>& target) = 0;
    virtual void ReadSections(std::vector<std::u16string>& target) = 0;
    // target receives the section's lines, name=value.
    virtual void ReadSectionValues(const std::u16string& section,
                                   std::vector<std::u16string>& target) = 0;
    virtual void EraseSection(const std::u16string& section) = 0;
    virtual void DeleteKey(const std::u16string& section, const std::u16string& key) = 0;
    virtual void UpdateFile() = 0;

    // A section without any line counts as absent.
    bool SectionExists(const std::u16string& section);
    const std::u16string& FileName() const { return fileName_; }

private:
    const std::u16string fileName_;
};

// The integer rules of ReadInteger: optional leading spaces, optional sign,
// decimal digits or a hex prefix ("$", "0x", "x") with at most 32 bits of hex
// digits; false for anything else, trailing spaces included.
bool TryIniTextToInt32(std::u16string_view text, int32_t& value);

// The text forms of the date, time and float operations (see above).
std::u16string IniDateToText(TDateTime value);
std::u16string IniTimeToText(TDateTime value);
std::u16string IniDateTimeToText(TDateTime value);
std::u16string IniFloatToText(double value);
bool TryIniTextToDate(std::u16string_view text, TDateTime& value);
bool TryIniTextToTime(std::u16string_view text, TDateTime& value);
bool TryIniTextToDateTime(std::u16string_view text, TDateTime& value);
bool TryIniTextToFloat(std::u16string_view text, double& value);
