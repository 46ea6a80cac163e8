#pragma once
// The send task ("S"): a reply written in the viewer goes out through the
// SMTP server of the account at the task's position. A reply queued as a
// draft is composed here, its signature file read on this thread.

#include "online/OnlineTask.h"
#include "online/WorkerContext.h"

// Worker thread. Note 22 when the server took the message, note 16 for a bad
// position, an account that is no mail account, no connection, a failed
// login or a refusal; nothing (not even a note) when the password prompt is
// cancelled; note 16 (NonAsciiAddress) without sending anything when an
// address holds more than ASCII and the server does not offer SMTPUTF8. The
// first STARTTLS of the account's SMTP server is posted as
// TTlsSeen (Outgoing); once seen, a login over a connection that stays clear
// is refused, note 16.
void SendMessage(TWorkerContext& context, const TOnlineTask& task);
