/*
 * call_once runs g_mime_init a single time, even when threads race here.
 */
#include "message/GMimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

void EnsureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}
