#pragma once
// The task queue as the reading windows use it: fetch and delete messages on
// the server, send a reply. The program hands the windows the real queue
// (QueueReadingTasks); tests hand them one that records what was queued.

#include "message/ReplyComposer.h"
#include "online/MailMsg.h"

#include <cstdint>
#include <string>

class TOnlineForm;

class ReadingTasks {
public:
    virtual ~ReadingTasks() = default;
    // Main thread. Fetches the whole messages; the viewer at `viewerIndex` of
    // OpenViewers hears of it through its MessageFetched.
    virtual void AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) = 0;
    // Main thread. Deletes the messages on their servers.
    virtual void AddDeleteTask(const TMailMsgs& msgs) = 0;
    // Main thread. Sends the reply through the account at `position` of
    // AccountTable; the send task composes it with the account's signature.
    virtual void AddSendTask(int32_t position, const TReplyDraft& reply) = 0;
};

// The real queue.
class QueueReadingTasks : public ReadingTasks {
public:
    explicit QueueReadingTasks(TOnlineForm& queue) : queue_(queue) {}
    void AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) override;
    void AddDeleteTask(const TMailMsgs& msgs) override;
    void AddSendTask(int32_t position, const TReplyDraft& reply) override;

private:
    TOnlineForm& queue_;
};
