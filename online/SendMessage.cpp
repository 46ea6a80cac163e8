#include "online/SendMessage.h"

#include "core/CodePage.h"
#include "message/OutgoingMessage.h"
#include "message/SevenBitBody.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "net/SmtpClient.h"
#include "online/TaskHost.h"

namespace {

// Connects, says hello and logs in; false on any failure, the connection
// then closed.
bool OpenSmtp(TLineConnection& connection, TSmtpClient& client, const TAcnt& account) {
    try {
        if (account.SMTPPort <= 0 || account.SMTPPort > 65535)
            throw ENetError(TNetErrorKind::InvalidArgument, "port out of range");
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
        return true;
    } catch (const std::exception&) {
        // A refused login leaves a session that can still say goodbye.
        client.Quit();
        connection.Close();
        return false;
    }
}

} // namespace

void SendMessage(TWorkerContext& context, const TOnlineTask& task) {
    if (task.AcntIndex < 0 || static_cast<size_t>(task.AcntIndex) >= context.Accounts.size() ||
        context.Accounts[static_cast<size_t>(task.AcntIndex)].AcntType != 0) {
        context.Host->Post(TNote{16, 2});
        return;
    }
    TAcnt& account = context.Accounts[static_cast<size_t>(task.AcntIndex)];
    bool goOn = true;
    if (account.SMTPPass.empty() && account.SMTPAuth)
        goOn = context.Host->AskPasswordFor(task.AcntIndex, 'S', account);
    if (!goOn)
        return;

    TLineConnection connection(context.Connection);
    TSmtpClient client(connection);
    if (!OpenSmtp(connection, client, account)) {
        context.Host->Post(TNote{16, 2});
        return;
    }
    if (client.UpgradedWithStartTls() && !account.SMTPTLSSeen)
        context.Host->Post(TTlsSeen{account.AcntNo, true});
    TOutgoingMessage message = ReadOutgoingMessage(task.MsgText);
    // A server without 8BITMIME may cut every byte to seven bits on its way.
    if (!client.HasExtension("8BITMIME"))
        MakeBodySevenBit(message);
    bool sent = false;
    try {
        client.SendMail(message.sender, message.recipients, message.content);
        sent = true;
    } catch (const std::exception&) {
        sent = false;
    }
    context.Host->Post(sent ? TNote{22, 0} : TNote{16, 2});
    client.Quit();
    connection.Close();
}
