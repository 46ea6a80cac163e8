/*
 * Keeps, from main-thread events, what the tray tooltip reports: the last failure of each account
 * by account number, the last failed fetch, deletion and reply by task kind, and the time and
 * count of the last ended check. A success removes the matching failure. ToolTip only reads this
 * state and composes the text.
 */
#include "online/CheckSummary.h"

#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/FailureNotes.h"

#include <utility>

void TCheckSummary::AccountChecked(const TAccountChecked& event) {
    if (event.Failure.Failed())
        failed_[event.AcntNo] = {event.AcntName, event.Failure};
    else
        failed_.erase(event.AcntNo);
}

void TCheckSummary::ActionDone(const TActionDone& event) {
    if (event.Failure.Failed()) {
        failedActions_[event.Task] = {event.AcntNo, {event.AcntName, event.Failure}};
        return;
    }
    // A success removes the kind's failure only when it comes from the same account; one through
    // another account leaves it listed.
    const auto last = failedActions_.find(event.Task);
    if (last != failedActions_.end() && last->second.AcntNo == event.AcntNo)
        failedActions_.erase(last);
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
    // Accounts `exists` rejects are neither listed nor counted. With 13 known failures, 10 lines
    // are shown and then "+3".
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
    // The action lines always follow in this order: fetch, deletion, reply.
    static constexpr std::pair<TTaskKind, const char16_t*> kActions[] = {
        {TTaskKind::Get, u"TipGetFailed"},
        {TTaskKind::Delete, u"TipDeleteFailed"},
        {TTaskKind::Send, u"TipSendFailed"},
    };
    for (const auto& [kind, key] : kActions) {
        const auto last = failedActions_.find(kind);
        if (last == failedActions_.end() || (exists && !exists(last->second.AcntNo)))
            continue;
        const TFailedAccount& account = last->second.Account;
        tip += u"\n" + Lang(u"Main", key) + u" \u2014 " + account.Name + u": " +
               ReasonText(account.Failure);
    }
    return tip;
}
