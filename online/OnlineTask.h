#pragma once
// One queued network task and the state of the queue.

#include "online/MailMsg.h"

#include <cstdint>
#include <string>
#include <vector>

struct TOnlineTask {
    // Position in AccountTable for 'C' (-1 = every account) and 'S'.
    int32_t AcntIndex = -1;
    // 'C' check, 'D' delete on the server, 'G' get whole messages, 'S' send.
    char Kind = 0;
    // The messages of a 'D' or 'G' task (an owned copy).
    TMailMsgs Msgs;
    // 'G': position in OpenViewers of the viewer waiting; -1 otherwise.
    int32_t ViewerIndex = -1;
    // 'C': asked for by the user.
    bool Manual = false;
    // 'S': the whole message to send, header and body.
    std::string MsgText;
};

// Main thread only. Working is false exactly when CurrentTask is -1 and the
// queue is empty; tasks leave the queue only all together, after the last.
struct TOnlineTasks {
    std::vector<TOnlineTask> TaskQueue;
    int32_t CurrentTask = -1;
    bool Working = false;
};
