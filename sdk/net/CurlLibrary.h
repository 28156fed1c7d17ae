#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl, opened with dlopen on first use instead of linked: a start that never sends
// (a replay, --help, --version) does not load it nor the libraries under it. Only the
// functions the HTTP client calls are resolved. The library is never closed: curl and its
// TLS library clean up at exit(), after the request manager has stopped.
// Thread safety: any thread; the library is opened once, under a one-time guard, and the
// resolved functions are read-only after that.
class CurlLibrary {
public:
    // The library as the QAV_CURL_LIBRARY setting names it, opened by the first call;
    // nullptr when it cannot be opened or lacks a function (loadError() says why).
    static const CurlLibrary* instance();
    // Why instance() is nullptr: the file name and the dynamic loader's reason.
    static QString loadError();

    CURLcode globalInit(long flags) const { return global_init_(flags); }
    CURL* easyInit() const { return easy_init_(); }
    void easyCleanup(CURL* handle) const { easy_cleanup_(handle); }
    CURLcode easyPerform(CURL* handle) const { return easy_perform_(handle); }
    const char* easyStrerror(CURLcode code) const { return easy_strerror_(code); }
    curl_slist* slistAppend(curl_slist* list, const char* line) const {
        return slist_append_(list, line);
    }
    void slistFreeAll(curl_slist* list) const { slist_free_all_(list); }
    CURLcode responseCode(CURL* handle, long* status) const {
        return easy_getinfo_(handle, CURLINFO_RESPONSE_CODE, status);
    }

    // curl_easy_setopt takes its value through "...": one wrapper for each kind of
    // value, so that every call passes exactly the type its option reads.
    CURLcode setLong(CURL* handle, CURLoption option, long value) const;
    CURLcode setOffset(CURL* handle, CURLoption option, curl_off_t value) const;
    CURLcode setPointer(CURL* handle, CURLoption option, const void* value) const;
    CURLcode setCallback(CURL* handle, CURLoption option, curl_write_callback value) const;
    CURLcode setCallback(CURL* handle, CURLoption option, curl_xferinfo_callback value) const;

private:
    CurlLibrary() = default;
    static const CurlLibrary& loaded();
    // Opens and resolves; error_ is set when that fails.
    static CurlLibrary open();
    // Resolves every function from `handle`; false with `error` set when one is missing.
    bool resolve(void* handle, QString* error);

    QString error_;

    decltype(&curl_global_init) global_init_ = nullptr;
    decltype(&curl_easy_init) easy_init_ = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup_ = nullptr;
    decltype(&curl_easy_perform) easy_perform_ = nullptr;
    decltype(&curl_easy_strerror) easy_strerror_ = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo_ = nullptr;
    decltype(&curl_easy_setopt) easy_setopt_ = nullptr;  // only through the set* wrappers
    decltype(&curl_slist_append) slist_append_ = nullptr;
    decltype(&curl_slist_free_all) slist_free_all_ = nullptr;
};
