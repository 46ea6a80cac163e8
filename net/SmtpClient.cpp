/*
 * Drives one SMTP session over an ILineStream. Open reads the greeting, runs EHLO or HELO,
 * upgrades with STARTTLS when offered and logs in; SendMail runs one mail transaction and Quit
 * ends the session. Commands go through Send, replies through ReadCode or Expect, and every
 * failure through Fail, which decides whether to set broken_. Once broken_ is set, Send and
 * ReadCode throw at once, so no command can read a reply meant for an earlier one. extensions_
 * holds the EHLO lines searched by HasExtension and OffersAuth.
 */
#include "net/SmtpClient.h"

#include "core/TextUtils.h"
#include "net/NetError.h"
#include "net/SmtpReply.h"

#include <algorithm>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The words of s, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool HasHighByte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > 127)
            return true;
    return false;
}

std::string CodeText(int code) {
    return std::to_string(code);
}

} // namespace

// The reply line bound is clamped to 1..100000: 0 becomes 1.
TSmtpClient::TSmtpClient(ILineStream& stream, std::size_t maxReplyLines)
    : stream_(stream), maxReplyLines_(std::clamp<std::size_t>(maxReplyLines, 1, 100000)) {}

// Throws directly, not through Fail, so broken_ is never touched.
void TSmtpClient::CheckCredentials(const std::string& user, const std::string& password) {
    const TFailure reason{TFailureKind::CredentialsUnsendable, {}, 0, {}};
    if (HasLineBreak(user))
        throw ENetError(TNetErrorKind::InvalidArgument, reason,
                        "line break or NUL in the user name");
    if (HasLineBreak(password))
        throw ENetError(TNetErrorKind::InvalidArgument, reason,
                        "line break or NUL in the password");
}

void TSmtpClient::CheckAddress(const std::string& address) {
    // Not the server's refusal, but the same to the user: this address
    // can't be used.
    const TFailure reason{TFailureKind::RecipientRefused, address, 0, {}};
    if (address.empty())
        throw ENetError(TNetErrorKind::InvalidArgument, reason, "empty address");
    // Addresses are sent inside angle brackets in MAIL FROM and RCPT TO, so a bracket or a line
    // break inside one would change the command.
    if (HasLineBreak(address) || address.find_first_of("<>") != std::string::npos)
        throw ENetError(TNetErrorKind::InvalidArgument, reason,
                        "address with a line break or bracket");
}

// Only the first word of each EHLO line counts, in any case: "SIZE 1000" matches SIZE.
bool TSmtpClient::HasExtension(std::string_view name) const {
    for (const std::string& line : extensions_) {
        const auto words = Words(line);
        if (!words.empty() && EqualNoCase(words[0], name))
            return true;
    }
    return false;
}

// Takes both "AUTH LOGIN PLAIN" and "AUTH=LOGIN PLAIN". In the second form the first mechanism is
// glued to the keyword, so the search starts at word 0.
bool TSmtpClient::OffersAuth(std::string_view mechanism) const {
    for (const std::string& line : extensions_) {
        auto words = Words(line);
        if (words.empty())
            continue;
        std::string_view first = words[0];
        std::size_t from = 1;
        if (first.size() > 5 && EqualNoCase(first.substr(0, 5), "AUTH=")) {
            words[0] = first.substr(5);
            from = 0;
        } else if (!EqualNoCase(first, "AUTH")) {
            continue;
        }
        for (std::size_t i = from; i < words.size(); ++i)
            if (EqualNoCase(words[i], mechanism))
                return true;
    }
    return false;
}

// Refusals and input that can't be sent end only the current step; every other kind sets broken_.
// brokenBy_ keeps only the first cause.
void TSmtpClient::Fail(const ENetError& error) {
    if (error.Kind() != TNetErrorKind::Refused && error.Kind() != TNetErrorKind::InvalidArgument)
        broken_ = true;
    if (broken_ && !brokenBy_.Failed())
        brokenBy_ = error.Reason();
    throw error;
}

void TSmtpClient::Fail(TNetErrorKind kind, const std::string& message, TFailure reason) {
    if (!reason.Failed())
        reason.Kind = DefaultFailureKind(kind);
    Fail(ENetError(kind, std::move(reason), message));
}

void TSmtpClient::EnsureUsable() const {
    if (broken_)
        throw ENetError(TNetErrorKind::ClosedByPeer, "SMTP session already failed");
}

void TSmtpClient::Send(const std::vector<std::string>& lines) {
    EnsureUsable();
    try {
        stream_.WriteLines(lines);
    } catch (const ENetError& e) {
        Fail(e);
    }
}

// broken_ is set before Fail, so any read failure ends the session, even one whose kind alone
// would not.
int TSmtpClient::ReadCode(std::vector<std::string>* lines) {
    EnsureUsable();
    try {
        TSmtpReply reply = ReadSmtpReply(stream_, maxReplyLines_);
        if (lines)
            *lines = std::move(reply.lines);
        return reply.code;
    } catch (const ENetError& e) {
        broken_ = true;
        Fail(e);
    }
}

// Example with codes {250, 251}: a 251 is returned; a 550 throws Refused with `refusal` and the
// session stays usable; a 354 throws BadReply and breaks the session.
int TSmtpClient::Expect(std::initializer_list<int> codes, const std::string& command,
                        TFailure refusal) {
    const int code = ReadCode();
    if (std::find(codes.begin(), codes.end(), code) != codes.end())
        return code;
    if (code >= 400)
        Fail(TNetErrorKind::Refused, command + ": refused with " + CodeText(code),
             std::move(refusal));
    // A success the step did not ask for (354 for a command, 250 for DATA)
    // leaves client and server out of step.
    Fail(TNetErrorKind::BadReply, command + ": unexpected reply " + CodeText(code));
}

void TSmtpClient::Hello(const std::string& helloName) {
    extensions_.clear();
    helo_ = false;
    Send({"EHLO " + helloName});
    std::vector<std::string> lines;
    const int code = ReadCode(&lines);
    if (code == 250) {
        // The first line of a 250 reply is the server's greeting text, not an extension.
        extensions_.assign(lines.begin() + 1, lines.end());
        return;
    }
    // Only a 4xx or 5xx reply to EHLO leads to HELO; any other code is a protocol break.
    if (code < 400) {
        Fail(TNetErrorKind::BadReply, "EHLO: unexpected reply " + CodeText(code));
    }
    // A server from before the extensions only knows HELO.
    Send({"HELO " + helloName});
    Expect({250}, "HELO");
    helo_ = true;
}

void TSmtpClient::Open(const std::string& helloName, const TSmtpLogin& login) {
    // An empty user name means no login. The credentials are checked before the greeting is read,
    // so nothing is exchanged when they can't be sent.
    const bool wantsLogin = login.wanted && !login.user.empty();
    if (wantsLogin)
        CheckCredentials(login.user, login.password);
    Expect({220}, "greeting");
    Hello(helloName);
    if (!stream_.TlsActive() && HasExtension("STARTTLS")) {
        // A server that offers TLS gets no password in clear: a refused
        // STARTTLS or a failed handshake ends the session here.
        Send({"STARTTLS"});
        Expect({220}, "STARTTLS", {TFailureKind::StartTlsRefused});
        try {
            // broken_ is set before Fail, so a failed handshake ends the session whatever its
            // kind.
            stream_.StartTls();
        } catch (const ENetError& e) {
            broken_ = true;
            Fail(e);
        }
        upgraded_ = true;
        // What the server said in clear can't be trusted; ask again.
        Hello(helloName);
    }
    // With requireTls, a stream that is still clear here gets no credentials. Without it, LogIn
    // runs over the clear stream.
    if (wantsLogin && login.requireTls && !stream_.TlsActive()) {
        Fail(TNetErrorKind::TlsFailed, "the server no longer offers a secure connection",
             {TFailureKind::NoSecureConnection});
    }
    if (wantsLogin)
        LogIn(login);
}

void TSmtpClient::LogIn(const TSmtpLogin& login) {
    // LOGIN is preferred when both are offered. When neither is, nothing is sent and auth_ keeps
    // its value.
    if (OffersAuth("LOGIN")) {
        Send({"AUTH LOGIN"});
        Expect({334}, "AUTH LOGIN", {TFailureKind::LoginRefused});
        Send({Base64Encode(login.user)});
        Expect({334}, "AUTH LOGIN user name", {TFailureKind::LoginRefused});
        Send({Base64Encode(login.password)});
        Expect({235}, "AUTH LOGIN password", {TFailureKind::LoginRefused});
        auth_ = TSmtpAuth::Login;
    } else if (OffersAuth("PLAIN")) {
        // Servers that dropped LOGIN nearly all keep PLAIN; without it the
        // login the user asked for would silently not happen.
        std::string credentials;
        // The PLAIN string is NUL, user, NUL, password: an empty authorization identity, then the
        // login.
        credentials += '\0';
        credentials += login.user;
        credentials += '\0';
        credentials += login.password;
        Send({"AUTH PLAIN " + Base64Encode(credentials)});
        Expect({235}, "AUTH PLAIN", {TFailureKind::LoginRefused});
        auth_ = TSmtpAuth::Plain;
    }
}

void TSmtpClient::SendMail(const std::string& sender, const std::vector<std::string>& recipients,
                           const std::vector<std::string>& content, bool utf8Header) {
    // All checks run before MAIL FROM, so a bad sender, recipient or content line throws
    // InvalidArgument and the session stays usable.
    EnsureUsable();
    CheckAddress(sender);
    if (recipients.empty())
        throw ENetError(TNetErrorKind::InvalidArgument, "no recipient");
    for (const std::string& r : recipients)
        CheckAddress(r);
    // utf8Address is the first address with a byte above 127, looking at the sender first; it
    // names that address in the failure when the server lacks SMTPUTF8.
    std::string utf8Address = HasHighByte(sender) ? sender : std::string();
    for (const std::string& r : recipients)
        if (utf8Address.empty() && HasHighByte(r))
            utf8Address = r;
    const bool utf8 = utf8Header || !utf8Address.empty();
    if (utf8 && !HasExtension("SMTPUTF8"))
        throw ENetError(TNetErrorKind::InvalidArgument,
                        TFailure{TFailureKind::NonAsciiAddress, utf8Address, 0, {}},
                        "an address beyond ASCII for a server without SMTPUTF8");
    bool eightBit = false;
    std::vector<std::string> data;
    data.reserve(content.size() + 1);
    for (const std::string& line : content) {
        if (HasLineBreak(line))
            throw ENetError(TNetErrorKind::InvalidArgument, "NUL or line break in the content");
        eightBit = eightBit || HasHighByte(line);
        // Dot stuffing: ".sig" is sent as "..sig", so it can't be taken for the terminator
        // appended below.
        data.push_back(line.starts_with('.') ? "." + line : line);
    }
    data.push_back(".");

    std::string mailFrom = "MAIL FROM:<" + sender + ">";
    if (eightBit && HasExtension("8BITMIME"))
        mailFrom += " BODY=8BITMIME";
    if (utf8)
        mailFrom += " SMTPUTF8";
    Send({mailFrom});
    Expect({250}, "MAIL FROM", {TFailureKind::SenderRefused, sender});
    // Once MAIL FROM is accepted, any failure is followed by RSET before the error is rethrown. A
    // refused MAIL FROM sends no RSET.
    try {
        for (const std::string& r : recipients) {
            Send({"RCPT TO:<" + r + ">"});
            Expect({250, 251}, "RCPT TO", {TFailureKind::RecipientRefused, r});
        }
        Send({"DATA"});
        Expect({354}, "DATA");
        Send(data);
        Expect({250}, "message content", {TFailureKind::MessageRefused});
    } catch (const ENetError&) {
        Reset();
        throw;
    }
}

void TSmtpClient::Reset() noexcept {
    // A broken session gets no RSET. A failure of RSET itself is swallowed, so the caller sees the
    // error that led here; a failed Send or read inside still sets broken_.
    if (broken_)
        return;
    try {
        Send({"RSET"});
        ReadCode();
    } catch (...) {
        // The refusal before it is what the caller reports.
    }
}

// broken_ is set after the reply whatever it says, so every later command fails at once; any
// exception gives false.
bool TSmtpClient::Quit() noexcept {
    if (broken_)
        return false;
    try {
        Send({"QUIT"});
        const int code = ReadCode();
        broken_ = true; // the server ends the session after this
        return code == 221;
    } catch (...) {
        broken_ = true;
        return false;
    }
}
