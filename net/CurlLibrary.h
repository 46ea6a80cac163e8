#pragma once
// libcurl, opened the first time a transfer or an address needs it instead
// of at the program's start. Linked in, it would load some twenty libraries
// (a second TLS stack, Kerberos, LDAP, SSH, IDN, ...) and run their set-up on
// every start, for the feed check and the picture loader only. The calls
// below carry libcurl's own names and meaning; when the library can't be
// opened each one fails the way libcurl reports a failure. Any thread.

#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>

#include <ctime>
#include <string>

namespace LazyCurl {

// True once libcurl is open and set up (curl_global_init done); the first
// call opens it.
bool Available();
// Why it could not be opened; empty when it could.
std::string LoadError();

CURL* easy_init();
void easy_cleanup(CURL* handle);
void easy_reset(CURL* handle);
CURLcode easy_perform(CURL* handle);
const char* easy_strerror(CURLcode code);
CURLHcode easy_header(CURL* handle, const char* name, size_t index, unsigned int origin,
                      int request, curl_header** header);
curl_slist* slist_append(curl_slist* list, const char* text);
void slist_free_all(curl_slist* list);
CURLU* url();
void url_cleanup(CURLU* handle);
CURLUcode url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags);
CURLUcode url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags);
void free(void* text);
time_t getdate(const char* text, const time_t* unused);

using SetoptFunction = CURLcode (*)(CURL*, CURLoption, ...);
using GetinfoFunction = CURLcode (*)(CURL*, CURLINFO, ...);
SetoptFunction SetoptEntry();
GetinfoFunction GetinfoEntry();

template <class Value> CURLcode easy_setopt(CURL* handle, CURLoption option, Value value) {
    const SetoptFunction f = SetoptEntry();
    return f ? f(handle, option, value) : CURLE_FAILED_INIT;
}

template <class Out> CURLcode easy_getinfo(CURL* handle, CURLINFO info, Out* out) {
    const GetinfoFunction f = GetinfoEntry();
    return f ? f(handle, info, out) : CURLE_FAILED_INIT;
}

} // namespace LazyCurl
