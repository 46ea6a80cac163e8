#pragma once
// One POP3 connection of a task: TLS from the first byte when the account
// asks for SSL, otherwise STLS when the server offers it; the plain login;
// the polite end. Shared by the check, the fetch and the deletion.

#include "net/Pop3Client.h"
#include "online/MailSession.h"
#include "online/WorkerContext.h"

#include <memory>
#include <vector>

// Worker thread. True when a password is there or the user typed one into
// the prompt (it is then in the account copy); false when the prompt was
// cancelled.
bool EnsurePop3Password(TWorkerContext& context, int32_t position);

class TPop3Session final : public TMailSession {
public:
    explicit TPop3Session(const TWorkerContext& context);
    // Worker thread. Ends the session politely when still connected.
    ~TPop3Session();

    bool Connected() const { return client_ != nullptr; }
    TPop3Client& Client() { return *client_; }
    // Worker thread. "UIDL" reduced to identifiers, in the code page; an
    // error gives an empty list and is kept for CutShortBy.
    std::vector<TPop3Uid> Identifiers();

private:
    void LogIn(const TAcnt& account, ILineStream& stream) override;
    const TFailure* ClientBrokenBy() const override;
    void DropClient(bool polite) noexcept override;

    std::unique_ptr<TPop3Client> client_;
};
