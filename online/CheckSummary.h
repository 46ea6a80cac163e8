#pragma once
// What the tray icon's tooltip says about the checks: when the last one
// ended and what it found, and every account whose last check failed, with
// its reason, until a check of that account succeeds. Below them one line
// for each of the last failed fetch, deletion and reply, until that work of
// that account succeeds: a reply that was not sent is lost unless the user
// learns of it. A note that lay under another popup, or closed before it was
// read, is still told here. Plain code for the root's tray, testable without
// a screen.

#include "core/Failure.h"
#include "online/TaskEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class TCheckSummary {
public:
    // At most this many failed accounts are listed; the rest are counted.
    static constexpr std::size_t MaxListed = 10;

    // Main thread. The outcome of one account's check.
    void AccountChecked(const TAccountChecked& event);
    // Main thread. The outcome of a fetch, deletion or reply through one
    // account.
    void ActionDone(const TActionDone& event);
    // Main thread. A check ended at `time` (as shown, e.g. "19:40") with
    // `count` new messages and items.
    void CheckEnded(int32_t count, const std::u16string& time);

    // Main thread (reads LanguageFile). The tooltip: the title, then, once a
    // check has ended, "Main"/"TipLastCheck" time: count "Main"/"TipNew",
    // then a line "account: reason" per failed account that `exists` still
    // knows, in account number order; then "Main"/"TipGetFailed",
    // "TipDeleteFailed", "TipSendFailed" with the account and the reason, for
    // the last failed work of each kind whose account `exists` knows.
    std::u16string ToolTip(const std::u16string& title,
                           const std::function<bool(int32_t acntNo)>& exists) const;

private:
    struct TFailedAccount {
        std::u16string Name;
        TFailure Failure;
    };

    struct TFailedAction {
        int32_t AcntNo = 0;
        TFailedAccount Account;
    };

    bool checked_ = false;
    int32_t lastCount_ = 0;
    std::u16string lastTime_;
    std::map<int32_t, TFailedAccount> failed_;
    // The last failed fetch, deletion and reply, by task kind.
    std::map<TTaskKind, TFailedAction> failedActions_;
};
