// A libcurl from before the protocol limits, as the queue tool may be pointed at: it
// takes every other option and rejects those two. Nothing past them is ever reached by
// a client that checks them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

extern "C" {

CURLcode curl_global_init(long) { return CURLE_OK; }
CURL* curl_easy_init() {
    static int handle;
    return reinterpret_cast<CURL*>(&handle);
}
void curl_easy_cleanup(CURL*) {}
CURLcode curl_easy_perform(CURL*) { return CURLE_OK; }
const char* curl_easy_strerror(CURLcode) { return "An unknown option was passed in to libcurl"; }
CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) { return CURLE_OK; }
CURLcode curl_easy_setopt(CURL*, CURLoption option, ...) {
    const bool limit = option == CURLOPT_PROTOCOLS_STR || option == CURLOPT_REDIR_PROTOCOLS_STR;
    return limit ? CURLE_UNKNOWN_OPTION : CURLE_OK;
}
curl_slist* curl_slist_append(curl_slist* list, const char*) { return list; }
void curl_slist_free_all(curl_slist*) {}

}  // extern "C"
