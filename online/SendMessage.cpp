#include "online/SendMessage.h"

#include "core/CodePage.h"
#include "message/OutgoingMessage.h"
#include "message/SevenBitBody.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "net/SmtpClient.h"
#include "online/QueuedReply.h"
#include "online/TaskHost.h"

#include <memory>
#include <optional>

namespace {

// Connects, says hello and logs in; nothing when that worked, otherwise what
// failed, the connection then closed.
std::optional<TFailure> OpenSmtp(TLineConnection& connection, TSmtpClient& client,
                                 const TAcnt& account) {
    try {
        if (account.SMTPPort <= 0 || account.SMTPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument,
                            TFailure{TFailureKind::BadPort, {}, account.SMTPPort, {}},
                            "port out of range");
        TSmtpLogin login;
        login.wanted = account.SMTPAuth;
        // Credentials go out as UTF-8, as for the incoming servers.
        login.user = WideToUtf8(account.SMTPUser);
        login.password = WideToUtf8(account.SMTPPass);
        login.requireTls = account.SMTPTLSSeen && !account.TLS;
        // Credentials that can't be sent safely don't get a connection at all.
        if (login.wanted && !login.user.empty())
            TSmtpClient::CheckCredentials(login.user, login.password);
        const std::string host = WideToUtf8(account.SMTPServer);
        connection.Connect(host, static_cast<uint16_t>(account.SMTPPort), account.TLS);
        client.Open(host, login);
        return std::nullopt;
    } catch (const ENetError& e) {
        // A refused login leaves a session that can still say goodbye.
        client.Quit();
        connection.Close();
        return e.Reason();
    } catch (const std::exception& e) {
        client.Quit();
        connection.Close();
        return TFailure{TFailureKind::ProtocolError, WideToUtf8(account.SMTPServer), 0, e.what()};
    }
}

} // namespace

void SendMessage(TWorkerContext& context, const TOnlineTask& task) {
    if (task.AcntIndex < 0 || static_cast<size_t>(task.AcntIndex) >= context.Accounts.size() ||
        context.Accounts[static_cast<size_t>(task.AcntIndex)].AcntType != 0) {
        ReportFailure(context, -1, TFailedWork::Send, TFailure{TFailureKind::NotAMailAccount});
        return;
    }
    TAcnt& account = context.Accounts[static_cast<size_t>(task.AcntIndex)];
    bool goOn = true;
    if (account.SMTPPass.empty() && account.SMTPAuth)
        goOn = context.Host->AskPasswordFor(task.AcntIndex, 'S', account);
    if (!goOn)
        return;
    // Composed before the server waits on it.
    const std::string text =
        task.Reply ? ComposeQueuedReply(*task.Reply, context.UserDataDir) : task.MsgText;

    TLineConnection connection(context.Connection);
    std::unique_ptr<TTracedStream> tap;
    TSmtpClient client(TracedStream(context.Trace, connection, tap,
                                    "SMTP " + WideToUtf8(account.SMTPServer) + ":" +
                                        std::to_string(account.SMTPPort)));
    if (const auto failure = OpenSmtp(connection, client, account)) {
        ReportFailure(context, task.AcntIndex, TFailedWork::Send, *failure);
        return;
    }
    context.Reached.push_back(task.AcntIndex);
    if (client.UpgradedWithStartTls() && !account.SMTPTLSSeen)
        context.Host->Post(TTlsSeen{account.AcntNo, true});
    TOutgoingMessage message = ReadOutgoingMessage(text);
    // A server without 8BITMIME may cut every byte to seven bits on its way.
    if (!client.HasExtension("8BITMIME"))
        MakeBodySevenBit(message);
    try {
        // An address beyond ASCII has no 7-bit form a server without
        // SMTPUTF8 would deliver; the user hears which one it is.
        if (!message.internationalAddress.empty() && !client.HasExtension("SMTPUTF8"))
            throw ENetError(
                TNetErrorKind::InvalidArgument,
                TFailure{TFailureKind::NonAsciiAddress, message.internationalAddress, 0, {}},
                "the server offers no SMTPUTF8");
        client.SendMail(message.sender, message.recipients, message.content, message.utf8Header);
        context.Host->Post(TNote{22, 0, account.AcntName, {}});
    } catch (const ENetError& e) {
        ReportFailure(context, task.AcntIndex, TFailedWork::Send, e.Reason());
    } catch (const std::exception& e) {
        ReportFailure(context, task.AcntIndex, TFailedWork::Send,
                      TFailure{TFailureKind::ProtocolError, {}, 0, e.what()});
    }
    client.Quit();
    connection.Close();
}
