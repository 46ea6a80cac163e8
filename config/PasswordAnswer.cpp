#include "config/PasswordAnswer.h"

#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/StoredPassword.h"

bool IsPasswordKind(char kind) {
    return kind == 'P' || kind == 'I' || kind == 'S';
}

const char* PasswordTextKey(char kind) {
    switch (kind) {
    case 'I':
        return "IMAP";
    case 'S':
        return "SMTP";
    default:
        return "POP";
    }
}

const char* PasswordUseKey(char kind) {
    return kind == 'S' ? "Use4POP" : "Use4SMTP";
}

bool PasswordUseOffered(const TAcnt& account, char kind) {
    return kind != 'S' || account.POPPass.empty();
}

void PutPasswordIntoEntry(TAcnt& entry, char kind, const TPasswordAnswer& answer) {
    if (kind == 'S') {
        entry.SMTPPass = answer.Password;
        if (answer.UseForOther)
            entry.POPPass = answer.Password;
        return;
    }
    entry.POPPass = answer.Password;
    if (answer.UseForOther) {
        entry.SMTPAuth = true;
        if (entry.SMTPUser.empty())
            entry.SMTPUser = entry.POPUser;
        entry.SMTPPass = answer.Password;
    }
}

void RememberPassword(const TAcnt& entry, char kind, bool useForOther) {
    TIniFileW ini(SettingsFileName());
    const std::u16string section = u"Acnt" + Utf8ToWide(std::to_string(entry.AcntNo));
    if (kind == 'S') {
        ini.WriteString(section, u"SMTPPass", StoredPasswordForm(entry.SMTPPass));
        if (useForOther)
            ini.WriteString(section, u"POPPass", StoredPasswordForm(entry.POPPass));
        return;
    }
    ini.WriteString(section, u"POPPass", StoredPasswordForm(entry.POPPass));
    if (useForOther) {
        ini.WriteBool(section, u"SMTPAuth", true);
        ini.WriteString(section, u"SMTPUser", entry.SMTPUser);
        ini.WriteString(section, u"SMTPPass", StoredPasswordForm(entry.SMTPPass));
    }
}
