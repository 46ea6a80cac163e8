#pragma once
// One queued network task and the state of the queue.

#include "message/ReplyComposer.h"
#include "online/MailMsg.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The four kinds of task; the values are the letters the kinds are known by.
enum class TTaskKind : char { Check = 'C', Delete = 'D', Get = 'G', Send = 'S' };

struct TOnlineTask {
    // Position in AccountTable for Check (-1 = every account) and Send.
    int32_t AcntIndex = -1;
    // Check accounts, Delete on the server, Get whole messages, Send.
    // Left value-initialised it is none of the four, and the task runs nothing.
    TTaskKind Kind{};
    // The messages of a Delete or Get task (an owned copy).
    TMailMsgs Msgs;
    // Get: position in OpenViewers of the viewer waiting; -1 otherwise.
    int32_t ViewerIndex = -1;
    // Check: asked for by the user.
    bool Manual = false;
    // Send: the whole message to send, header and body; or, when Reply is
    // there, the quick reply the worker composes with its signature.
    std::string MsgText;
    std::optional<TReplyDraft> Reply;
};

// Main thread only. Working is false exactly when CurrentTask is -1 and the
// queue is empty; tasks leave the queue only all together, after the last.
struct TOnlineTasks {
    std::vector<TOnlineTask> TaskQueue;
    int32_t CurrentTask = -1;
    bool Working = false;
};
