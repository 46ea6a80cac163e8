#pragma once
// The check of one IMAP account: every mailbox it lists, the identifiers of
// each, new ones decided by the account's one UID file (shared by all its
// mailboxes: INBOX's lines are bare UIDs, any other mailbox's are its name
// as the server spells it, a space and the UID), and only the header (and
// size) of each new message fetched and recorded in the incoming store and
// the UID file.

#include "online/ImapSession.h"
#include "online/WorkerContext.h"

#include <cstdint>
#include <string>
#include <vector>

// Worker thread. The account at `position` of the context's account copy.
// Returns the number of messages recorded over all its mailboxes. A failed
// connection or login is note 5; a refused mailbox list or a connection that
// broke after the login fails the account without a note (kept in
// context.Failures for the log and the tray), a mailbox that can't be
// selected only gives nothing; a cancelled password prompt is silent; local
// file failures throw.
int32_t CheckIMAP(TWorkerContext& context, int32_t position);

// Worker thread. One mailbox of the account, over the open session: selects
// it, reads its identifiers with one command, and records the new ones in
// server order. A mailbox that can't be selected or listed gives 0.
int32_t CheckIMAPFolder(TWorkerContext& context, int32_t position, TImapSession& session,
                        const std::u16string& name, const std::vector<std::u16string>& seenList);
