#pragma once
// The account table and the program-wide values of settings.ini.
//
// Everything here runs on the main thread. A change of the accounts is
// written to the file first and then read back whole by LoadAccounts, which
// replaces AccountTable; a worker thread therefore never reads AccountTable
// itself but a copy of the entries it needs, taken when its task starts.

#include "core/Account.h"
#include "core/AccountMenuHook.h"

#include <cstdint>

// The accounts in the order of the keys of section "Accounts". Other parts of
// the program name an account by its position here or by its AcntNo.
extern TAcnts AccountTable;
// "NotifyOn" and "CheckTime" of "Main": new-message notifications are shown;
// minutes between automatic checks, 0 for none.
extern bool NotifyOn;
extern int32_t CheckTime;
// "Sound" of "Main": a sound goes with each announcement of new items.
extern bool NewMailSound;
// "DesktopNotifications" of "Main": new items are announced by the desktop's
// notifications instead of the program's own popup.
extern bool DesktopNotifications;
// The default account's number ("DefAcnt" of "Main", 1 when missing) and its
// position in AccountTable (0 when no account has that number).
extern int32_t DefAcnt;
extern int32_t DefAcntIndex;

// Reads NotifyOn, CheckTime, Sound and DesktopNotifications from
// settings.ini; writes nothing.
void LoadMainSettings();

// Rebuilds AccountTable, DefAcnt, DefAcntIndex and the tray's account submenu
// from settings.ini, and writes the file back normalised (keys of "Accounts"
// without their section, or that are no account number, are dropped). A
// missing file is no error: the table is empty and the write-back creates the
// file, and UserDataDir with it. A failed write-back throws after the table
// and the menu have been rebuilt. A file with a NUL byte is read up to it and
// not written back at all (said on stderr), so the accounts after the NUL
// stay in the file.
void LoadAccounts();

// Store a new account from the record and reload; return its number. A mail
// account is written with every key but "URL"; an RSS feed with "AcntName",
// "AcntType", "URL" and "OnlyNew" only. Passwords go in their stored form
// (core/StoredPassword.h). A new number is "LastAcnt" + 1, raised above every
// number in "Accounts" when a hand-edited "LastAcnt" lags behind them, so an
// existing account is never overwritten. A failed write throws
// EIniFileWException ("Unable to write to <file>") and nothing is reloaded.
int32_t AddMailAccount(const TAcnt& acnt);
int32_t AddRSSAccount(const TAcnt& acnt);

// Removes account N's section, its key in "Accounts", its signature and UID
// files, and reloads. Other accounts keep their numbers; "LastAcnt" stays.
void RemoveAccount(int32_t acntNo);

// Main thread. The account numbered acntNo has used STLS or STARTTLS: writes
// TLSSeen=1 (SMTPTLSSeen=1 for its outgoing server) into its section of
// settings.ini and sets it in AccountTable. False when the account is gone or
// the file can't be written (it is then remembered again at its next upgrade).
bool RememberTlsSeen(int32_t acntNo, bool outgoing);
