#pragma once
// What the mail account editor shows and saves, as the user typed it, and
// the checks it must pass before anything is saved.

#include "core/Account.h"

#include <QString>
#include <optional>

struct TMailAccountInput {
    QString AcntName, FullName, Addr, Org, ReplyTo, AutoCC, AutoBCC;
    QString Protocol; // shown, not edited
    QString POPServer, POPPort, POPUser, POPPass;
    bool SSL = false;
    bool OnlyNew = true;
    bool Push = true; // IMAP only
    QString SMTPServer, SMTPPort, SMTPUser, SMTPPass;
    bool TLS = false;
    bool SMTPAuth = false;
    bool Quote = true;
    QString Signature; // lines separated by "\n"
    // The signature file could not be shown whole (too big, no regular file,
    // unreadable): saving leaves it as it is.
    bool SignatureKept = false;

    // The record's values, the ports in decimal.
    static TMailAccountInput FromAccount(const TAcnt& acnt);
};

// The editor's pages and the fields a failed check points at.
enum class TMailAccountPage { Acnt, POP, SMTP };
enum class TMailAccountField {
    AcntName,
    FullName,
    Addr,
    ReplyTo,
    AutoCC,
    AutoBCC,
    POPUser,
    SMTPUser,
    POPServer,
    SMTPServer,
    POPPort,
    SMTPPort,
};

struct TFailedCheck {
    int Message; // number of the information message
    TMailAccountPage Page;
    TMailAccountField Field;
    bool SelectText;

    bool operator==(const TFailedCheck&) const = default;
};

// The first check the input fails, in the editor's fixed order; nullopt when
// every check passes.
std::optional<TFailedCheck> FirstFailedCheck(const TMailAccountInput& input);

// A port: a whole number from 0 to 65535, digits only.
bool IsPortText(const QString& text);
