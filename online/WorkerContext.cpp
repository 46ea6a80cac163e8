#include "online/WorkerContext.h"

#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "online/CheckRSS.h"
#include "online/FetchAndDelete.h"

TConnectionSettings ReadConnectionSettings(const std::u16string& userDataDir) {
    TMemIniFileW ini(userDataDir + u"/settings.ini");
    return MakeConnectionSettings(ini.ReadInteger(u"Main", u"ConnectTimeout", 30),
                                  ini.ReadInteger(u"Main", u"ReplyTimeout", 60),
                                  WideToUtf8(ini.ReadString(u"Main", u"CAFile", u"")));
}

TAccountChecks DefaultAccountChecks() {
    // The POP3 check joins once the header model is in the build.
    TAccountChecks checks;
    checks.RSS = [](TWorkerContext& context, int32_t position) {
        return CheckRSS(context, position);
    };
    return checks;
}

TTaskActions DefaultTaskActions() {
    return {};
}
