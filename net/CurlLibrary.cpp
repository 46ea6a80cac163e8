/*
 * Loads libcurl at run time and routes each wrapper call through a table of its function pointers.
 * The first call of any wrapper runs Loaded, which opens the library, resolves every needed symbol
 * into Entries and runs curl_global_init, once per process. The outcome, a ready table or an error
 * text, stays fixed from then on. Each wrapper asks Ready for the table and, when it is null,
 * returns the failure value libcurl itself would give, so callers need no separate check.
 */
#include "net/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace LazyCurl {
namespace {

// The library's one ABI name on every system that ships it.
constexpr char kLibraryName[] = "libcurl.so.4";

// There is one pointer per libcurl function the wrappers use, typed from libcurl's declarations so
// calls keep their signatures.
struct Entries {
    decltype(&curl_global_init) global_init = nullptr;
    SetoptFunction easy_setopt = nullptr;
    GetinfoFunction easy_getinfo = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_header) easy_header = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_getdate) getdate = nullptr;
};

// ready is set only after every symbol resolved and global set-up succeeded; otherwise error says
// which step failed.
struct Library {
    Entries entries;
    bool ready = false;
    std::string error;
};

// dlsym gives a void pointer, which is cast to the field's function type. The result is false when
// the symbol is missing.
template <class Function> bool Resolve(void* handle, const char* name, Function& into) {
    into = reinterpret_cast<Function>(dlsym(handle, name));
    return into != nullptr;
}

// Opened once for the process and never closed: handles and callbacks may
// point into it until the end.
const Library& Loaded() {
    static Library library;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW binds every reference at open, so unresolved dependencies fail here rather than
        // on a later call. RTLD_LOCAL keeps the library's symbols from resolving libraries loaded
        // afterwards.
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            library.error = std::string(kLibraryName) + " can't be loaded" +
                            (why ? std::string(": ") + why : std::string());
            return;
        }
        Entries& e = library.entries;
        // The && chain stops at the first missing symbol. Fields filled before it stay set but are
        // never used, since ready stays false.
        const bool all = Resolve(handle, "curl_global_init", e.global_init) &&
                         Resolve(handle, "curl_easy_setopt", e.easy_setopt) &&
                         Resolve(handle, "curl_easy_getinfo", e.easy_getinfo) &&
                         Resolve(handle, "curl_easy_init", e.easy_init) &&
                         Resolve(handle, "curl_easy_cleanup", e.easy_cleanup) &&
                         Resolve(handle, "curl_easy_reset", e.easy_reset) &&
                         Resolve(handle, "curl_easy_perform", e.easy_perform) &&
                         Resolve(handle, "curl_easy_strerror", e.easy_strerror) &&
                         Resolve(handle, "curl_easy_header", e.easy_header) &&
                         Resolve(handle, "curl_slist_append", e.slist_append) &&
                         Resolve(handle, "curl_slist_free_all", e.slist_free_all) &&
                         Resolve(handle, "curl_url", e.url) &&
                         Resolve(handle, "curl_url_cleanup", e.url_cleanup) &&
                         Resolve(handle, "curl_url_set", e.url_set) &&
                         Resolve(handle, "curl_url_get", e.url_get) &&
                         Resolve(handle, "curl_free", e.free) &&
                         Resolve(handle, "curl_getdate", e.getdate);
        if (!all) {
            library.error = std::string(kLibraryName) + " is too old (a function is missing)";
            return;
        }
        // Not safe to race with itself or with handles being made: once, here,
        // before any handle exists.
        if (e.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            library.error = std::string(kLibraryName) + " could not be set up";
            return;
        }
        library.ready = true;
    });
    return library;
}

// Every wrapper goes through this check. A failed load is never retried, because call_once has
// already run.
const Entries* Ready() {
    const Library& library = Loaded();
    return library.ready ? &library.entries : nullptr;
}

} // namespace

bool Available() {
    return Ready() != nullptr;
}

std::string LoadError() {
    return Loaded().error;
}

// setopt and getinfo are variadic, so the pointer itself goes to the header's templates, which
// pass their one value on.
SetoptFunction SetoptEntry() {
    const Entries* e = Ready();
    return e ? e->easy_setopt : nullptr;
}

GetinfoFunction GetinfoEntry() {
    const Entries* e = Ready();
    return e ? e->easy_getinfo : nullptr;
}

CURL* easy_init() {
    const Entries* e = Ready();
    return e ? e->easy_init() : nullptr;
}

void easy_cleanup(CURL* handle) {
    if (const Entries* e = Ready())
        e->easy_cleanup(handle);
}

void easy_reset(CURL* handle) {
    if (const Entries* e = Ready())
        e->easy_reset(handle);
}

CURLcode easy_perform(CURL* handle) {
    const Entries* e = Ready();
    return e ? e->easy_perform(handle) : CURLE_FAILED_INIT;
}

const char* easy_strerror(CURLcode code) {
    const Entries* e = Ready();
    return e ? e->easy_strerror(code) : "libcurl is not available";
}

CURLHcode easy_header(CURL* handle, const char* name, size_t index, unsigned int origin,
                      int request, curl_header** header) {
    const Entries* e = Ready();
    // Without the library, header lookups report CURLHE_NOT_BUILT_IN.
    return e ? e->easy_header(handle, name, index, origin, request, header) : CURLHE_NOT_BUILT_IN;
}

curl_slist* slist_append(curl_slist* list, const char* text) {
    const Entries* e = Ready();
    return e ? e->slist_append(list, text) : nullptr;
}

void slist_free_all(curl_slist* list) {
    if (const Entries* e = Ready())
        e->slist_free_all(list);
}

CURLU* url() {
    const Entries* e = Ready();
    return e ? e->url() : nullptr;
}

void url_cleanup(CURLU* handle) {
    if (const Entries* e = Ready())
        e->url_cleanup(handle);
}

CURLUcode url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
    const Entries* e = Ready();
    // Without the library, the URL calls report CURLUE_OUT_OF_MEMORY, a code libcurl itself
    // returns.
    return e ? e->url_set(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
    const Entries* e = Ready();
    return e ? e->url_get(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void free(void* text) {
    if (const Entries* e = Ready())
        e->free(text);
}

time_t getdate(const char* text, const time_t* unused) {
    const Entries* e = Ready();
    // -1 is what curl_getdate returns for text it can't read.
    return e ? e->getdate(text, unused) : -1;
}

} // namespace LazyCurl
