#include "config/MailAccountInput.h"

#include "core/TextUtils.h"

#include <functional>

TMailAccountInput TMailAccountInput::FromAccount(const TAcnt& a) {
    auto q = [](const std::u16string& s) { return QString::fromStdU16String(s); };
    TMailAccountInput in;
    in.AcntName = q(a.AcntName);
    in.FullName = q(a.FullName);
    in.Addr = q(a.Addr);
    in.Org = q(a.Org);
    in.ReplyTo = q(a.ReplyTo);
    in.AutoCC = q(a.AutoCC);
    in.AutoBCC = q(a.AutoBCC);
    in.Protocol = q(a.Protocol);
    in.POPServer = q(a.POPServer);
    in.POPPort = QString::number(a.POPPort);
    in.POPUser = q(a.POPUser);
    in.POPPass = q(a.POPPass);
    in.SSL = a.SSL;
    in.OnlyNew = a.OnlyNew;
    in.Push = a.Push;
    in.SMTPServer = q(a.SMTPServer);
    in.SMTPPort = QString::number(a.SMTPPort);
    in.SMTPUser = q(a.SMTPUser);
    in.SMTPPass = q(a.SMTPPass);
    in.TLS = a.TLS;
    in.SMTPAuth = a.SMTPAuth;
    in.Quote = a.Quote;
    return in;
}

bool IsPortText(const QString& text) {
    if (text.isEmpty() || text.size() > 5)
        return false;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 65535;
}

std::optional<TFailedCheck> FirstFailedCheck(const TMailAccountInput& in) {
    using P = TMailAccountPage;
    using F = TMailAccountField;
    auto name = [](const QString& s) { return IsValidName(s.toStdU16String()); };
    auto address = [](const QString& s) { return IsValidEMail(s.toStdU16String()); };
    auto emptyOr = [](const QString& s, auto&& check) { return s.isEmpty() || check(s); };
    struct Check {
        bool passes;
        TFailedCheck failure;
    };
    const Check checks[] = {
        {name(in.AcntName), {2, P::Acnt, F::AcntName, true}},
        {emptyOr(in.FullName, name), {2, P::Acnt, F::FullName, true}},
        {address(in.Addr), {17, P::Acnt, F::Addr, true}},
        {emptyOr(in.ReplyTo, address), {17, P::Acnt, F::ReplyTo, true}},
        {emptyOr(in.AutoCC, address), {17, P::Acnt, F::AutoCC, true}},
        {emptyOr(in.AutoBCC, address), {17, P::Acnt, F::AutoBCC, true}},
        {!in.POPUser.isEmpty(), {20, P::POP, F::POPUser, false}},
        {!in.SMTPAuth || !in.SMTPUser.isEmpty(), {20, P::SMTP, F::SMTPUser, false}},
        {!in.POPServer.isEmpty(), {18, P::POP, F::POPServer, false}},
        {!in.SMTPServer.isEmpty(), {18, P::SMTP, F::SMTPServer, false}},
        {IsPortText(in.POPPort), {19, P::POP, F::POPPort, true}},
        {IsPortText(in.SMTPPort), {19, P::SMTP, F::SMTPPort, true}},
    };
    for (const Check& c : checks)
        if (!c.passes)
            return c.failure;
    return std::nullopt;
}
