#pragma once
// A quick reply leaves the window as a draft; the send task composes it with
// the account's signature, so the signature file is read on the worker and a
// slow disk or an odd file never holds a window.

#include "message/ReplyComposer.h"

#include <string>

// Worker thread (tests call it anywhere). The draft's message text, its
// Signature taken from the signature file of its account in userDataDir
// (ReadSignatureLinesCapped, at most kReplySignatureCap bytes; no file is
// no signature).
std::string ComposeQueuedReply(TReplyDraft draft, const std::u16string& userDataDir);
