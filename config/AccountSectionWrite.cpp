#include "config/AccountSectionWrite.h"

#include "core/AccountKeys.h"
#include "core/AppPaths.h"
#include "core/IniFileWException.h"
#include "core/MemIniFileW.h"
#include "core/SignatureFile.h"
#include "core/StoredPassword.h"

#include <QStringList>
#include <functional>
#include <system_error>

namespace {

void RewriteSection(int32_t acntNo, const std::u16string& accountsValue,
                    const std::function<void(TMemIniFileW&, const std::u16string&)>& write) {
    EnsureUserDataDir(); // when it fails, the write below reports it
    const std::u16string file = SettingsFileName();
    try {
        TMemIniFileW ini(file);
        const std::u16string section = AccountSection(acntNo);
        ini.EraseSection(section);
        ini.WriteString(u"Accounts", AccountNumberText(acntNo), accountsValue);
        write(ini, section);
        ini.UpdateFile();
    } catch (const std::system_error&) {
        throw EIniFileWException(file);
    }
}

} // namespace

void SaveMailAccount(int32_t acntNo, const TMailAccountInput& in) {
    auto w = [](const QString& s) { return s.toStdU16String(); };
    // What the account learnt of its servers (TLSSeen, SMTPTLSSeen) holds
    // while that server stays the same; another server has to show TLS anew.
    bool tlsSeen = false;
    bool smtpTlsSeen = false;
    {
        TMemIniFileW old(SettingsFileName());
        const std::u16string s = AccountSection(acntNo);
        tlsSeen = old.ReadBool(s, u"TLSSeen", false) &&
                  old.ReadString(s, u"POPServer", u"") == w(in.POPServer) &&
                  old.ReadString(s, u"Protocol", u"") == w(in.Protocol);
        smtpTlsSeen = old.ReadBool(s, u"SMTPTLSSeen", false) &&
                      old.ReadString(s, u"SMTPServer", u"") == w(in.SMTPServer) &&
                      old.ReadString(s, u"SMTPPort", u"") == w(in.SMTPPort) &&
                      old.ReadBool(s, u"TLS", false) == in.TLS;
    }
    RewriteSection(acntNo, w(in.AcntName + QStringLiteral(" <") + in.Addr + u'>'),
                   [&](TMemIniFileW& ini, const std::u16string& s) {
                       ini.WriteInteger(s, u"AcntType", 0);
                       ini.WriteString(s, u"AcntName", w(in.AcntName));
                       ini.WriteString(s, u"FullName", w(in.FullName));
                       ini.WriteString(s, u"Addr", w(in.Addr));
                       ini.WriteString(s, u"Org", w(in.Org));
                       ini.WriteString(s, u"ReplyTo", w(in.ReplyTo));
                       ini.WriteString(s, u"AutoCC", w(in.AutoCC));
                       ini.WriteString(s, u"AutoBCC", w(in.AutoBCC));
                       ini.WriteString(s, u"Protocol", w(in.Protocol));
                       ini.WriteString(s, u"POPServer", w(in.POPServer));
                       ini.WriteString(s, u"POPPort", w(in.POPPort));
                       ini.WriteBool(s, u"SSL", in.SSL);
                       ini.WriteString(s, u"POPUser", w(in.POPUser));
                       ini.WriteString(s, u"POPPass", StoredPasswordForm(w(in.POPPass)));
                       ini.WriteBool(s, u"OnlyNew", in.OnlyNew);
                       if (in.Protocol == QStringLiteral("IMAP"))
                           ini.WriteBool(s, u"Push", in.Push);
                       ini.WriteString(s, u"SMTPServer", w(in.SMTPServer));
                       ini.WriteString(s, u"SMTPPort", w(in.SMTPPort));
                       ini.WriteBool(s, u"TLS", in.TLS);
                       ini.WriteBool(s, u"SMTPAuth", in.SMTPAuth);
                       if (in.SMTPAuth) {
                           ini.WriteString(s, u"SMTPUser", w(in.SMTPUser));
                           ini.WriteString(s, u"SMTPPass", StoredPasswordForm(w(in.SMTPPass)));
                       } else {
                           ini.WriteString(s, u"SMTPUser", u"");
                           ini.WriteString(s, u"SMTPPass", u"");
                       }
                       ini.WriteBool(s, u"Quote", in.Quote);
                       if (tlsSeen)
                           ini.WriteBool(s, u"TLSSeen", true);
                       if (smtpTlsSeen)
                           ini.WriteBool(s, u"SMTPTLSSeen", true);
                   });
    if (!in.SignatureKept)
        WriteSignatureLines(acntNo, SignatureLines(in.Signature));
}

void SaveRSSAccount(int32_t acntNo, const QString& name, const QString& url, bool onlyNew) {
    RewriteSection(acntNo, name.toStdU16String(), [&](TMemIniFileW& ini, const std::u16string& s) {
        ini.WriteInteger(s, u"AcntType", 1);
        ini.WriteString(s, u"AcntName", name.toStdU16String());
        ini.WriteString(s, u"URL", url.toStdU16String());
        ini.WriteBool(s, u"OnlyNew", onlyNew);
    });
}

std::vector<std::u16string> SignatureLines(const QString& text) {
    std::vector<std::u16string> lines;
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split(u'\n'))
        lines.push_back(line.toStdU16String());
    return lines;
}

QString SignatureText(const std::vector<std::u16string>& lines) {
    QStringList parts;
    for (const std::u16string& line : lines)
        parts.append(QString::fromStdU16String(line));
    return parts.join(u'\n');
}
