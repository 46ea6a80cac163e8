#pragma once
// The fetch ("G") and deletion ("D") tasks on POP3 and IMAP accounts. A message is
// found on its server by its account number and its identifier.

#include "online/OnlineTask.h"
#include "online/WorkerContext.h"

// Worker thread. Fetches each message of the task into its message file and
// tells the waiting viewer once per account it connected to (or tried to).
void GetMessages(TWorkerContext& context, const TOnlineTask& task);
// Worker thread. Marks the task's messages deleted on their servers; they go
// at "QUIT". A cancelled prompt keeps this and every later account untouched.
void DeleteMessages(TWorkerContext& context, const TOnlineTask& task);
