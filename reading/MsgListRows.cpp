#include "reading/MsgListRows.h"

#include "core/CodePage.h"
#include "core/IniFileW.h"

#include <algorithm>

namespace {

std::u16string Decimal(int32_t n) {
    return Utf8ToWide(std::to_string(n));
}

// A section name that is the decimal text of a record number: digits only,
// no leading zero, at most the largest 32-bit number.
bool RecordNumber(const std::u16string& name, int32_t& number) {
    if (name.empty() || name.size() > 10 || name[0] == u'0')
        return false;
    int64_t value = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value > INT32_MAX)
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

} // namespace

int TMsgListRows::ReadStore(const std::u16string& headersFile, int32_t defAcnt) {
    TIniFileW ini(headersFile);
    const int32_t lastID = ini.ReadInteger(u"Main", u"LastID", 0);
    if (lastID < 1)
        return 0;
    // Only the sections the file holds can be records, so a "LastID" far
    // above them (a damaged file) costs nothing; in ascending order, as the
    // numbers 1 to LastID would be visited.
    std::vector<std::u16string> sections;
    ini.ReadSections(sections);
    std::vector<int32_t> numbers;
    numbers.reserve(sections.size());
    for (const std::u16string& name : sections) {
        int32_t n = 0;
        if (RecordNumber(name, n) && n <= lastID && !numbers_.contains(n))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    int added = 0;
    for (int32_t n : numbers) {
        const std::u16string section = Decimal(n);
        if (!ini.SectionExists(section))
            continue;
        TMailMsg entry;
        entry.NotDownloaded = true;
        entry.From = ini.ReadString(section, u"From", u"");
        entry.Subj = ini.ReadString(section, u"Subj", u"");
        entry.Date = ini.ReadString(section, u"Date", u"");
        entry.Size = ini.ReadString(section, u"Size", u"0 B");
        entry.Attach = ini.ReadBool(section, u"Attach", false);
        entry.Number = n;
        entry.Acnt = ini.ReadInteger(section, u"Acnt", defAcnt);
        entry.UID = ini.ReadString(section, u"UID", u"");
        entry.BodyPreview = ini.ReadString(section, u"BodyPreview", u"");
        entry.isRSS = ini.ReadBool(section, u"isRSS", false);
        // Fetch and delete of an IMAP message must reach its own mailbox.
        entry.Mailbox = ini.ReadString(section, u"Mailbox", u"");
        messages_.push_back(std::move(entry));
        numbers_.insert(n);
        ++added;
    }
    return added;
}

void TMsgListRows::BuildRows(const TAcnts& accounts) {
    rows_.clear();
    int32_t highest = 0;
    for (const TAcnt& a : accounts)
        highest = std::max(highest, a.AcntNo);
    if (highest < 1)
        return;
    // The entries of each account, newest first; one pass instead of one walk
    // of Messages per account number.
    std::vector<std::vector<uint32_t>> byAccount(static_cast<size_t>(highest) + 1);
    for (size_t i = messages_.size(); i-- > 0;) {
        const int32_t k = messages_[i].Acnt;
        if (k >= 1 && k <= highest)
            byAccount[static_cast<size_t>(k)].push_back(static_cast<uint32_t>(i));
    }
    rows_.reserve(messages_.size() + accounts.size());
    for (int32_t k = 1; k <= highest; ++k) {
        const auto& entries = byAccount[static_cast<size_t>(k)];
        if (entries.empty())
            continue;
        // A number whose account is gone is grouped under position 0.
        uint32_t position = 0;
        for (size_t p = 0; p < accounts.size(); ++p) {
            if (accounts[p].AcntNo == k) {
                position = static_cast<uint32_t>(p);
                break;
            }
        }
        rows_.push_back(AccountRowBase + position);
        rows_.insert(rows_.end(), entries.begin(), entries.end());
    }
}

void TMsgListRows::Clear() {
    messages_.clear();
    numbers_.clear();
    rows_.clear();
}

bool TMsgListRows::MarkDownloaded(int32_t number) {
    for (TMailMsg& entry : messages_) {
        if (entry.Number == number) {
            entry.NotDownloaded = false;
            return true;
        }
    }
    return false;
}

const TMailMsg* TMsgListRows::EntryOf(uint32_t tag) const {
    if (!IsMessageRow(tag) || tag >= messages_.size())
        return nullptr;
    return &messages_[tag];
}

std::u16string AccountRowText(const TAcnt& acnt) {
    if (acnt.AcntType == 0)
        return acnt.AcntName + u" <" + acnt.Addr + u">";
    return acnt.AcntName;
}

int MessageImageIndex(const TMailMsg& entry) {
    if (entry.isRSS)
        return 2;
    return entry.NotDownloaded ? 0 : 1;
}

uint32_t RowBackground(int position) {
    return position % 2 != 0 ? 0xE8F0FFu : 0xFFFFFFu;
}
