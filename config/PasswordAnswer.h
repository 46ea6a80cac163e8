#pragma once
// What the password prompt does apart from its widgets: the texts a kind of
// request shows, how a typed password goes into the account entry, and which
// keys of settings.ini keep it when the user asks for that. Main thread.
//
// Kinds of request: 'P' the incoming server over POP3, 'I' the incoming
// server over IMAP, 'S' the outgoing (SMTP) server.

#include "core/Account.h"

#include <string>

bool IsPasswordKind(char kind);
// Keys of section "Password" of the language file: the prompt's text ("POP",
// "IMAP", "SMTP") and the label of the box that lets the password serve the
// account's other server too ("Use4SMTP", "Use4POP").
const char* PasswordTextKey(char kind);
const char* PasswordUseKey(char kind);
// An SMTP request must not replace an incoming password the account already
// has, so the box is offered only when that password is empty.
bool PasswordUseOffered(const TAcnt& account, char kind);

struct TPasswordAnswer {
    std::u16string Password;
    bool UseForOther = false; // the box for the other server was ticked
    bool Remember = false;    // the box for keeping it in settings.ini was ticked
};

// Puts the password into the entry: POPPass for 'P' and 'I', SMTPPass for
// 'S'. With UseForOther, a 'P' or 'I' answer also turns on the SMTP login
// (SMTPAuth, SMTPUser = POPUser when it has none, SMTPPass) and an 'S' answer
// also sets POPPass.
void PutPasswordIntoEntry(TAcnt& entry, char kind, const TPasswordAnswer& answer);

// Writes what PutPasswordIntoEntry changed into section "Acnt" + AcntNo of
// settings.ini through one TIniFileW, passwords in their stored form: for
// 'P' and 'I' "POPPass", and with useForOther "SMTPAuth", "SMTPUser" and
// "SMTPPass"; for 'S' "SMTPPass", and with useForOther "POPPass". Throws
// EIniFileWException ("Unable to write to <file>") when the file can't be
// written; the keys written before the failure stay.
void RememberPassword(const TAcnt& entry, char kind, bool useForOther);
