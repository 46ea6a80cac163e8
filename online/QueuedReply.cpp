#include "online/QueuedReply.h"

#include "core/SignatureFile.h"

std::string ComposeQueuedReply(TReplyDraft draft, const std::u16string& userDataDir) {
    draft.Signature = ReadSignatureLinesCapped(SignatureFileIn(userDataDir, draft.Account.AcntNo),
                                               kReplySignatureCap);
    return ComposeReply(draft);
}
