#pragma once
// How the account table reaches the tray menu without core knowing the tray:
// the tray shell registers a hook, and every LoadAccounts rebuilds the
// per-account submenu through it. Called on the main thread only.

#include <string>

class AccountMenuHook {
public:
    virtual ~AccountMenuHook() = default;
    // Removes every item of the per-account submenu.
    virtual void ClearAccountItems() = 0;
    // Appends an item: imageIndex 0 for a mail account, 1 for an RSS feed;
    // choosing it checks the account at `position` in AccountTable.
    virtual void AddAccountItem(int imageIndex, const std::u16string& caption, int position) = 0;
    // The submenu is shown only for more than one account; "check all" is
    // enabled when there is at least one.
    virtual void SetAccountMenuState(bool submenuVisible, bool checkAllEnabled) = 0;
    // The table has been rebuilt: whatever follows the accounts (the push
    // watchers) looks at it again.
    virtual void AccountsLoaded() {}
};

// The hook LoadAccounts calls; none (nullptr) until the tray shell sets one.
// The hook must outlive its registration.
void SetAccountMenuHook(AccountMenuHook* hook);
AccountMenuHook* CurrentAccountMenuHook();
