/*
 * Adds and removes accounts in settings.ini and records that an account's server has upgraded to
 * TLS. Each change uses a TIniFileW inside an inner block, destroyed before LoadAccounts rereads
 * the file and rebuilds AccountTable and the tray menu. NextAccountNumber picks new numbers from
 * "LastAcnt" and the keys of "Accounts", and the add functions then erase any leftover section of
 * that number before writing the record.
 */
#include "core/AccountKeys.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/IniFileW.h"
#include "core/StoredPassword.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// "LastAcnt" + 1, or above every number in "Accounts" when a hand-edited
// "LastAcnt" lags behind them: a new account must never take over the section
// and side files of an existing one.
int32_t NextAccountNumber(TCustomIniFileW& ini) {
    // Summed in 64 bits: LastAcnt = 2147483647 gives 2147483648 instead of wrapping, and the check
    // below turns that into an overflow_error.
    int64_t next = static_cast<int64_t>(ini.ReadInteger(u"Main", u"LastAcnt", 0)) + 1;
    std::vector<std::u16string> keys;
    ini.ReadSection(u"Accounts", keys);
    for (const std::u16string& key : keys) {
        int32_t acntNo = 0;
        // Keys that don't parse are skipped. LastAcnt=3 with accounts 2 and 7 listed gives 4, then
        // max(4, 3) = 4, then max(4, 8) = 8.
        if (TryParseAccountNumber(key, acntNo))
            next = std::max<int64_t>(next, static_cast<int64_t>(acntNo) + 1);
    }
    if (next < 1)
        next = 1;
    if (next > std::numeric_limits<int32_t>::max())
        throw std::overflow_error("No account number is left in " + WideToUtf8(ini.FileName()));
    return static_cast<int32_t>(next);
}

void RemoveSideFile(const std::u16string& path) {
    if (!FileExistsW(path))
        return;
    // Attributes are set back to faArchive first. Errors of the removal land in ec and are
    // dropped, so a leftover side file does not stop the removal.
    SetFileAttrW(path, faArchive);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(WideToUtf8(path)), ec);
}

} // namespace

int32_t AddMailAccount(const TAcnt& acnt) {
    EnsureUserDataDir(); // when it fails, the first write reports it
    int32_t acntNo = 0;
    {
        TIniFileW ini(SettingsFileName());
        acntNo = NextAccountNumber(ini);
        const std::u16string s = AccountSection(acntNo);
        // Clears a section left under this number, e.g. by a hand edit, so no key of an older
        // account carries over.
        ini.EraseSection(s);
        ini.WriteString(u"Accounts", AccountNumberText(acntNo),
                        acnt.AcntName + u" <" + acnt.Addr + u">");
        ini.WriteInteger(s, u"AcntType", 0);
        ini.WriteString(s, u"AcntName", acnt.AcntName);
        ini.WriteString(s, u"FullName", acnt.FullName);
        ini.WriteString(s, u"Addr", acnt.Addr);
        ini.WriteString(s, u"Org", acnt.Org);
        ini.WriteString(s, u"ReplyTo", acnt.ReplyTo);
        ini.WriteString(s, u"AutoCC", acnt.AutoCC);
        ini.WriteString(s, u"AutoBCC", acnt.AutoBCC);
        ini.WriteString(s, u"Protocol", acnt.Protocol);
        ini.WriteString(s, u"POPServer", acnt.POPServer);
        ini.WriteInteger(s, u"POPPort", acnt.POPPort);
        ini.WriteBool(s, u"SSL", acnt.SSL);
        ini.WriteString(s, u"POPUser", acnt.POPUser);
        ini.WriteString(s, u"POPPass", StoredPasswordForm(acnt.POPPass));
        ini.WriteBool(s, u"OnlyNew", acnt.OnlyNew);
        ini.WriteString(s, u"SMTPServer", acnt.SMTPServer);
        ini.WriteInteger(s, u"SMTPPort", acnt.SMTPPort);
        ini.WriteBool(s, u"TLS", acnt.TLS);
        ini.WriteBool(s, u"SMTPAuth", acnt.SMTPAuth);
        // A login needs a user name: without one the server is used without.
        if (acnt.SMTPUser.empty())
            ini.WriteBool(s, u"SMTPAuth", false);
        // Reads the flag back so the override above counts: SMTPAuth true with an empty SMTPUser
        // leaves false in the file and both credentials empty.
        if (ini.ReadBool(s, u"SMTPAuth", false)) {
            ini.WriteString(s, u"SMTPUser", acnt.SMTPUser);
            ini.WriteString(s, u"SMTPPass", StoredPasswordForm(acnt.SMTPPass));
        } else {
            ini.WriteString(s, u"SMTPUser", u"");
            ini.WriteString(s, u"SMTPPass", u"");
        }
        ini.WriteBool(s, u"Quote", acnt.Quote);
        ini.WriteInteger(u"Main", u"LastAcnt", acntNo);
    }
    // Called after the block, once the TIniFileW is gone, so LoadAccounts reads what was just
    // written.
    LoadAccounts();
    return acntNo;
}

int32_t AddRSSAccount(const TAcnt& acnt) {
    EnsureUserDataDir(); // when it fails, the first write reports it
    int32_t acntNo = 0;
    {
        TIniFileW ini(SettingsFileName());
        acntNo = NextAccountNumber(ini);
        const std::u16string s = AccountSection(acntNo);
        ini.EraseSection(s);
        ini.WriteString(u"Accounts", AccountNumberText(acntNo), acnt.AcntName);
        ini.WriteString(s, u"AcntName", acnt.AcntName);
        ini.WriteInteger(s, u"AcntType", 1);
        ini.WriteString(s, u"URL", acnt.URL);
        ini.WriteBool(s, u"OnlyNew", acnt.OnlyNew);
        ini.WriteInteger(u"Main", u"LastAcnt", acntNo);
    }
    LoadAccounts();
    return acntNo;
}

void RemoveAccount(int32_t acntNo) {
    {
        TIniFileW ini(SettingsFileName());
        ini.EraseSection(AccountSection(acntNo));
        ini.DeleteKey(u"Accounts", AccountNumberText(acntNo));
    }
    RemoveSideFile(SignatureFileName(acntNo));
    RemoveSideFile(UidFileName(acntNo));
    RemoveSideFile(FeedStateFileName(acntNo));
    LoadAccounts();
}

bool RememberTlsSeen(int32_t acntNo, bool outgoing) {
    const std::u16string key = outgoing ? u"SMTPTLSSeen" : u"TLSSeen";
    try {
        TIniFileW ini(SettingsFileName());
        const std::u16string s = AccountSection(acntNo);
        // An account removed meanwhile has no section; without this return, WriteBool would create
        // a section for a number no longer listed.
        if (!ini.SectionExists(s))
            return false;
        if (!ini.ReadBool(s, key, false))
            ini.WriteBool(s, key, true);
    } catch (const std::exception&) {
        // The table is left untouched when the file could not be opened or written, so memory and
        // file stay in step.
        return false;
    }
    // Updated in place rather than through LoadAccounts, so positions in AccountTable and the menu
    // stay as they are.
    for (TAcnt& a : AccountTable)
        if (a.AcntNo == acntNo)
            (outgoing ? a.SMTPTLSSeen : a.TLSSeen) = true;
    return true;
}
