#pragma once
// The check of one POP3 mailbox: list the identifiers, decide what is new
// with the account's UID file, fetch only the header (and size) of each new
// message, and record it in the incoming store and the UID file.

#include "online/WorkerContext.h"

#include <cstdint>

// Worker thread. The account at `position` of the context's account copy.
// Returns the number of messages recorded. A failed connection or login is
// note 5; a refused listing or a connection that broke after the login fails
// the account without a note (kept in context.Failures for the log and the
// tray); a cancelled password prompt is silent; local file failures throw.
int32_t CheckPOP3(TWorkerContext& context, int32_t position);
