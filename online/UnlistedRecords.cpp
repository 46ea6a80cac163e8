/*
 * Counts the records in the store's Headers.dat that are numbered above the mark in
 * Incoming/Listed.dat, and moves that mark forward. FindUnlistedRecords reads both INI files, and
 * finds nothing when Headers.dat is missing. MarkListedUpTo writes the mark that the next
 * FindUnlistedRecords reads.
 */
#include "online/UnlistedRecords.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/IniFileW.h"
#include "online/IncomingStore.h"

#include <exception>

namespace {

std::u16string ListedFileName(const std::u16string& userDataDir) {
    return IncomingDir(userDataDir) + u"/Listed.dat";
}

} // namespace

TUnlistedRecords FindUnlistedRecords(const std::u16string& userDataDir) {
    TUnlistedRecords found;
    const std::u16string headers = HeadersFileName(userDataDir);
    if (!FileExistsW(headers))
        return found;
    int32_t listed = 0;
    if (FileExistsW(ListedFileName(userDataDir)))
        listed = TIniFileW(ListedFileName(userDataDir)).ReadInteger(u"Main", u"UpTo", 0);
    TIniFileW ini(headers);
    const int32_t last = ini.ReadInteger(u"Main", u"LastID", 0);
    // A negative mark starts again at record 1. With mark 5 and LastID 8, sections 6, 7 and 8 are
    // looked at, and any number without a section is skipped.
    for (int32_t n = listed < 0 ? 1 : listed + 1; n <= last; ++n) {
        const std::u16string section = Utf8ToWide(std::to_string(n));
        if (!ini.SectionExists(section))
            continue;
        ++found.Count;
        // Each record sets bit 2 when isRSS is true and bit 1 otherwise, so a mix of mail and feed
        // items gives 3.
        found.Kinds |= ini.ReadBool(section, u"isRSS", false) ? 2 : 1;
    }
    return found;
}

void MarkListedUpTo(const std::u16string& userDataDir, int32_t number) {
    try {
        TIniFileW(ListedFileName(userDataDir)).WriteInteger(u"Main", u"UpTo", number);
    } catch (const std::exception&) {
        // Nothing is lost: the records stay in the store either way.
    }
}
