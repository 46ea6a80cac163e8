#include "online/CheckSummary.h"

#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/FailureNotes.h"

void TCheckSummary::AccountChecked(const TAccountChecked& event) {
    if (event.Failure.Failed())
        failed_[event.AcntNo] = {event.AcntName, event.Failure};
    else
        failed_.erase(event.AcntNo);
}

void TCheckSummary::CheckEnded(int32_t count, const std::u16string& time) {
    checked_ = true;
    lastCount_ = count;
    lastTime_ = time;
}

std::u16string TCheckSummary::ToolTip(const std::u16string& title,
                                      const std::function<bool(int32_t acntNo)>& exists) const {
    std::u16string tip = title;
    if (checked_) {
        tip += u"\n" + Lang(u"Main", u"TipLastCheck") + u" " + lastTime_ + u": " +
               Utf8ToWide(std::to_string(lastCount_)) + u" " + Lang(u"Main", u"TipNew");
    }
    std::size_t listed = 0, more = 0;
    for (const auto& [acntNo, account] : failed_) {
        if (exists && !exists(acntNo))
            continue;
        if (listed == MaxListed) {
            ++more;
            continue;
        }
        tip += u"\n" + account.Name + u": " + ReasonText(account.Failure);
        ++listed;
    }
    if (more > 0)
        tip += u"\n+" + Utf8ToWide(std::to_string(more)) + u" " + Lang(u"Main", u"TipMore");
    return tip;
}
