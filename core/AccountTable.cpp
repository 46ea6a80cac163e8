/*
 * Holds the program-wide account table and main settings and rebuilds them from settings.ini.
 * LoadAccounts first writes the current default account number back, then clears AccountTable and
 * the tray submenu. It then reads each listed account through ReadAccount while adding its menu
 * item, maps DefAcnt to a position, and finally writes the normalised file back unless parsing
 * stopped early. Menu items carry table positions, so table and menu must be rebuilt together.
 */
#include "core/AccountKeys.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/MemIniFileW.h"
#include "core/StoredPassword.h"

#include "core/CodePage.h"

#include <exception>
#include <iostream>

TAcnts AccountTable;
bool NotifyOn = true;
int32_t CheckTime = 0;
bool NewMailSound = true;
bool DesktopNotifications = false;
int32_t DefAcnt = 0;
int32_t DefAcntIndex = 0;

namespace {

// String keys default to empty; all other keys, and an empty Protocol, default to the values of a
// default-constructed TAcnt.
TAcnt ReadAccount(TCustomIniFileW& ini, int32_t acntNo) {
    const std::u16string s = AccountSection(acntNo);
    const TAcnt d; // the defaults of a missing key
    TAcnt a;
    // Only the low byte is kept: AcntType=257 reads as 1, a feed.
    a.AcntType = static_cast<uint8_t>(ini.ReadInteger(s, u"AcntType", d.AcntType) & 0xFF);
    a.AcntName = ini.ReadString(s, u"AcntName", u"");
    a.FullName = ini.ReadString(s, u"FullName", u"");
    a.Addr = ini.ReadString(s, u"Addr", u"");
    a.Org = ini.ReadString(s, u"Org", u"");
    a.ReplyTo = ini.ReadString(s, u"ReplyTo", u"");
    a.AutoCC = ini.ReadString(s, u"AutoCC", u"");
    a.AutoBCC = ini.ReadString(s, u"AutoBCC", u"");
    a.Protocol = ini.ReadString(s, u"Protocol", d.Protocol);
    if (a.Protocol.empty())
        a.Protocol = d.Protocol;
    a.POPServer = ini.ReadString(s, u"POPServer", u"");
    a.POPPort = ini.ReadInteger(s, u"POPPort", d.POPPort);
    a.SSL = ini.ReadBool(s, u"SSL", d.SSL);
    a.POPUser = ini.ReadString(s, u"POPUser", u"");
    a.POPPass = ReadStoredPassword(ini.ReadString(s, u"POPPass", u""));
    a.OnlyNew = ini.ReadBool(s, u"OnlyNew", d.OnlyNew);
    a.TLSSeen = ini.ReadBool(s, u"TLSSeen", d.TLSSeen);
    a.Push = ini.ReadBool(s, u"Push", d.Push);
    a.SMTPServer = ini.ReadString(s, u"SMTPServer", u"");
    a.SMTPPort = ini.ReadInteger(s, u"SMTPPort", d.SMTPPort);
    a.TLS = ini.ReadBool(s, u"TLS", d.TLS);
    a.SMTPTLSSeen = ini.ReadBool(s, u"SMTPTLSSeen", d.SMTPTLSSeen);
    a.SMTPAuth = ini.ReadBool(s, u"SMTPAuth", d.SMTPAuth);
    a.SMTPUser = ini.ReadString(s, u"SMTPUser", u"");
    a.SMTPPass = ReadStoredPassword(ini.ReadString(s, u"SMTPPass", u""));
    a.Quote = ini.ReadBool(s, u"Quote", d.Quote);
    a.URL = ini.ReadString(s, u"URL", u"");
    // The number comes from the caller's "Accounts" key, not from the section.
    a.AcntNo = acntNo;
    return a;
}

bool IsFeed(const TAcnt& a) {
    return a.AcntType == 1;
}

std::u16string MenuCaption(const TAcnt& a) {
    return IsFeed(a) ? a.AcntName : a.AcntName + u" <" + a.Addr + u">";
}

// Keeps the default account's number in the file, so that a missing key
// becomes explicit once there are accounts.
void WriteDefAcnt() {
    EnsureUserDataDir(); // when it fails, UpdateFile reports it
    // A separate file object, written and saved before LoadAccounts opens its own, so the reread
    // sees this value.
    TMemIniFileW ini(SettingsFileName());
    if (!ini.LoadedWhole())
        return; // LoadAccounts says why
    ini.WriteInteger(u"Main", u"DefAcnt", DefAcnt);
    ini.UpdateFile();
}

// A file the parser could not read to its end (a NUL byte ends the text) is
// left as it is: written back, it would lose every account after that point.
void SayNotWrittenBack(const std::u16string& fileName) {
    std::cerr << "ostrel: " << WideToUtf8(fileName)
              << " holds a NUL byte; what follows it is ignored, and the file is not written "
                 "back, so that nothing of it is lost\n";
}

} // namespace

void LoadMainSettings() {
    TMemIniFileW ini(SettingsFileName());
    NotifyOn = ini.ReadBool(u"Main", u"NotifyOn", true);
    CheckTime = ini.ReadInteger(u"Main", u"CheckTime", 0);
    NewMailSound = ini.ReadBool(u"Main", u"Sound", true);
    DesktopNotifications = ini.ReadBool(u"Main", u"DesktopNotifications", false);
}

void LoadAccounts() {
    // A failure here must not leave the table describing an older file: it is
    // reported once the table has been rebuilt.
    std::exception_ptr defAcntFailure;
    // Written from the old table only while DefAcntIndex points into it; on the first load the
    // table is still empty and nothing is written here.
    if (!AccountTable.empty() && DefAcntIndex >= 0 &&
        DefAcntIndex < static_cast<int32_t>(AccountTable.size())) {
        try {
            WriteDefAcnt();
        } catch (...) {
            // Held so the rebuild below still runs; rethrown at the end.
            defAcntFailure = std::current_exception();
        }
    }

    AccountMenuHook* menu = CurrentAccountMenuHook();
    AccountTable.clear();
    if (menu)
        menu->ClearAccountItems();

    TMemIniFileW ini(SettingsFileName());
    std::vector<std::u16string> keys;
    ini.ReadSection(u"Accounts", keys);
    for (const std::u16string& key : keys) {
        int32_t acntNo = 0;
        // Unparsable keys and keys without a section are deleted from the in-memory copy; the
        // write-back at the end makes that permanent.
        if (!TryParseAccountNumber(key, acntNo) || !ini.SectionExists(AccountSection(acntNo))) {
            ini.DeleteKey(u"Accounts", key);
            continue;
        }
        AccountTable.push_back(ReadAccount(ini, acntNo));
        const TAcnt& added = AccountTable.back();
        if (menu)
            menu->AddAccountItem(IsFeed(added) ? 1 : 0, MenuCaption(added),
                                 static_cast<int>(AccountTable.size() - 1));
    }

    DefAcntIndex = 0;
    // With accounts 3 and 5 and DefAcnt=5, DefAcntIndex becomes 1; with DefAcnt=9 it stays 0.
    DefAcnt = ini.ReadInteger(u"Main", u"DefAcnt", 1);
    for (size_t i = 0; i < AccountTable.size(); ++i)
        if (AccountTable[i].AcntNo == DefAcnt) {
            DefAcntIndex = static_cast<int32_t>(i);
            break;
        }

    const size_t count = AccountTable.size();
    if (menu) {
        // One account gives false, true; two or more give true, true; none gives false, false.
        menu->SetAccountMenuState(count > 1, count >= 1);
        menu->AccountsLoaded();
    }

    // Only a file read to its end is written back.
    if (ini.LoadedWhole()) {
        EnsureUserDataDir(); // when it fails, UpdateFile reports it
        ini.UpdateFile();
    } else {
        SayNotWrittenBack(ini.FileName());
    }
    // The held WriteDefAcnt failure surfaces only after the table, the menu and the write-back are
    // done.
    if (defAcntFailure)
        std::rethrow_exception(defAcntFailure);
}
