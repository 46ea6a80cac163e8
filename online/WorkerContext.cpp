#include "online/WorkerContext.h"

#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "online/CheckIMAP.h"
#include "online/CheckPOP3.h"
#include "online/CheckRSS.h"
#include "online/FeedPrefetch.h"
#include "online/FetchAndDelete.h"
#include "online/SendMessage.h"

TConnectionSettings ReadConnectionSettings(const std::u16string& userDataDir) {
    TMemIniFileW ini(userDataDir + u"/settings.ini");
    return MakeConnectionSettings(ini.ReadInteger(u"Main", u"ConnectTimeout", 30),
                                  ini.ReadInteger(u"Main", u"ReplyTimeout", 60),
                                  WideToUtf8(ini.ReadString(u"Main", u"CAFile", u"")),
                                  ini.ReadInteger(u"Main", u"CheckDeadline", 300));
}

TAccountChecks DefaultAccountChecks() {
    TAccountChecks checks;
    checks.POP3 = [](TWorkerContext& context, int32_t position) {
        return CheckPOP3(context, position);
    };
    checks.IMAP = [](TWorkerContext& context, int32_t position) {
        return CheckIMAP(context, position);
    };
    checks.RSS = [](TWorkerContext& context, int32_t position) {
        return CheckRSS(context, position);
    };
    checks.PrefetchRSS = PrefetchFeeds;
    return checks;
}

TTaskActions DefaultTaskActions() {
    TTaskActions actions;
    actions.Get = GetMessages;
    actions.Delete = DeleteMessages;
    actions.Send = SendMessage;
    return actions;
}
