#include "core/AccountMenuHook.h"

namespace {
AccountMenuHook* g_hook = nullptr;
}

void SetAccountMenuHook(AccountMenuHook* hook) {
    g_hook = hook;
}

AccountMenuHook* CurrentAccountMenuHook() {
    return g_hook;
}
