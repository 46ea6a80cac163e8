#pragma once
// The fetch ("G") and deletion ("D") of messages of an IMAP account. A
// message is found by its account number, its mailbox (the record's
// "Mailbox"; INBOX when it has none) and its identifier in that mailbox.

#include "online/OnlineTask.h"
#include "online/WorkerContext.h"

#include <string>

// Worker thread. Fetches each of the task's messages of the account at
// `position` into its message file, then tells the waiting viewer.
void GetIMAPMessages(TWorkerContext& context, const TOnlineTask& task, int32_t position);

// Worker thread. Flags the task's messages of the account \Deleted and
// expunges them (only them where the server offers UIDPLUS). goOn is the
// task's shared flag: a cancelled prompt clears it and keeps this and every
// later account of the task untouched.
void DeleteIMAPMessages(TWorkerContext& context, const TOnlineTask& task, int32_t position,
                        bool& goOn);

// The message file of a fetched message: its lines, each ended by CR LF,
// then a line "." and an empty line; empty for an empty message.
std::string ImapMessageFileText(const std::string& message);
