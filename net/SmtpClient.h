#pragma once
// An SMTP client session over a line stream: greeting, EHLO (HELO when the
// server refuses it), STARTTLS when a clear stream is offered it, the login
// (AUTH LOGIN, or AUTH PLAIN when the server offers PLAIN but not LOGIN), one
// message with its envelope, and the end. Runs on the thread that owns the
// stream.
//
// Every failure is an ENetError. A failure of the transport or a reply that
// breaks the protocol leaves the session unusable; an error reply (4xx, 5xx:
// kind Refused) ends only the step it answers.

#include "net/LineStream.h"
#include "net/NetError.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TSmtpLogin {
    // The account asks for a login; without a user name none is tried.
    bool wanted = false;
    std::string user;
    std::string password;
    // The server has switched the account to TLS by STARTTLS before: a login
    // over a connection that is still clear after the hello is refused
    // (ENetError TlsFailed) before AUTH goes out, so a server, or a man in
    // the middle, that stops offering STARTTLS learns neither name nor
    // password.
    bool requireTls = false;
};

enum class TSmtpAuth { None, Login, Plain };

class TSmtpClient {
public:
    explicit TSmtpClient(ILineStream& stream, std::size_t maxReplyLines = 1000);

    // Throws ENetError(InvalidArgument) when a user name or password holds CR,
    // LF or NUL: a NUL would shift the fields of AUTH PLAIN, and the others have
    // no business in a password either.
    static void CheckCredentials(const std::string& user, const std::string& password);
    // Throws ENetError(InvalidArgument) for an address that can't stand alone
    // between angle brackets: empty, or holding CR, LF, NUL, "<" or ">".
    static void CheckAddress(const std::string& address);

    // Greeting, hello, STARTTLS and a second hello when a clear stream is
    // offered it (a refusal fails the session before any login), the login.
    // Nothing is sent when the credentials fail the check, nothing after the
    // hello when the login requires TLS that the stream does not have.
    void Open(const std::string& helloName, const TSmtpLogin& login);

    bool Usable() const { return !broken_; }
    // What ended the session, once it is no longer usable (none after QUIT).
    const TFailure& BrokenBy() const { return brokenBy_; }
    bool SaidHelo() const { return helo_; }
    bool UpgradedWithStartTls() const { return upgraded_; }
    TSmtpAuth LoggedInWith() const { return auth_; }
    // The extension lines of the last EHLO reply (its first line, the
    // server's name, left out); empty after HELO.
    const std::vector<std::string>& Extensions() const { return extensions_; }
    // True when an extension line's keyword is name (any case).
    bool HasExtension(std::string_view name) const;
    // True when the AUTH extension ("AUTH x y" or the older "AUTH=x y") lists
    // the mechanism (any case).
    bool OffersAuth(std::string_view mechanism) const;

    // "MAIL FROM:<sender>", "RCPT TO:<r>" for each recipient (250 or 251),
    // "DATA" (354), the content lines with a dot put before every line that
    // begins with one, "." (250). Addresses, an empty recipient list and
    // content lines holding NUL are refused before anything is sent. A refusal
    // once the sender was accepted is followed by "RSET".
    //
    // MAIL FROM declares what the message needs: " BODY=8BITMIME" when a
    // content line holds a byte above 127 and the server offers 8BITMIME (RFC
    // 6152), " SMTPUTF8" when an address holds one or `utf8Header` says the
    // header does (RFC 6531). Such a message for a server without SMTPUTF8 is
    // refused before anything is sent (InvalidArgument, NonAsciiAddress with
    // the first such address of the envelope): the server could only mangle it.
    void SendMail(const std::string& sender, const std::vector<std::string>& recipients,
                  const std::vector<std::string>& content, bool utf8Header = false);

    // "QUIT" and its reply; true when the server said 221. Never throws.
    bool Quit() noexcept;

private:
    // The one way out of a failure: every error but a refusal or input that
    // can't be sent leaves the session unusable, then the error is thrown.
    [[noreturn]] void Fail(const ENetError& error);
    [[noreturn]] void Fail(TNetErrorKind kind, const std::string& message, TFailure reason = {});
    void EnsureUsable() const;
    void Send(const std::vector<std::string>& lines);
    int ReadCode(std::vector<std::string>* lines = nullptr);
    // Reads the reply and returns its code when it is one of the codes
    // expected; an error reply throws Refused with `refusal` as its reason
    // (ServerRefused when none is given), anything else BadReply and breaks
    // the session.
    int Expect(std::initializer_list<int> codes, const std::string& command, TFailure refusal = {});
    void Hello(const std::string& helloName);
    void LogIn(const TSmtpLogin& login);
    void Reset() noexcept;

    ILineStream& stream_;
    std::size_t maxReplyLines_;
    std::vector<std::string> extensions_;
    bool broken_ = false;
    TFailure brokenBy_;
    bool helo_ = false;
    bool upgraded_ = false;
    TSmtpAuth auth_ = TSmtpAuth::None;
};
