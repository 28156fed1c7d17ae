#include "CurlLibrary.h"

#include "LoadedLibrary.h"
#include "QAVLog.h"
#include "QAVSettings.h"

using LoadedLibrary::find;

const CurlLibrary* CurlLibrary::instance() {
    const CurlLibrary& library = loaded();
    return library.error_.isEmpty() ? &library : nullptr;
}

QString CurlLibrary::loadError() { return loaded().error_; }

const CurlLibrary& CurlLibrary::loaded() {
    static const CurlLibrary library = open();
    return library;
}

CurlLibrary CurlLibrary::open() {
    CurlLibrary library;
    const QString file = QAVSettings::curlLibraryFile();
    QString reason;
    // One that lacks a function stays open too: its start-up may have registered
    // clean-ups that closing it would leave dangling.
    if (void* handle = LoadedLibrary::open(file, &reason)) library.resolve(handle, &reason);
    if (!reason.isEmpty()) {
        library.error_ = LoadedLibrary::cannotLoad(file, reason);
        QAVLog("HTTP client unavailable, requests stay saved: %@", library.error_);
    }
    return library;
}

bool CurlLibrary::resolve(void* handle, QString* error) {
    return find(handle, "curl_global_init", &global_init_, error) &&
           find(handle, "curl_easy_init", &easy_init_, error) &&
           find(handle, "curl_easy_cleanup", &easy_cleanup_, error) &&
           find(handle, "curl_easy_perform", &easy_perform_, error) &&
           find(handle, "curl_easy_strerror", &easy_strerror_, error) &&
           find(handle, "curl_easy_getinfo", &easy_getinfo_, error) &&
           find(handle, "curl_easy_setopt", &easy_setopt_, error) &&
           find(handle, "curl_slist_append", &slist_append_, error) &&
           find(handle, "curl_slist_free_all", &slist_free_all_, error);
}

CURLcode CurlLibrary::setLong(CURL* handle, CURLoption option, long value) const {
    return easy_setopt_(handle, option, value);
}

CURLcode CurlLibrary::setOffset(CURL* handle, CURLoption option, curl_off_t value) const {
    return easy_setopt_(handle, option, value);
}

CURLcode CurlLibrary::setPointer(CURL* handle, CURLoption option, const void* value) const {
    return easy_setopt_(handle, option, value);
}

CURLcode CurlLibrary::setCallback(CURL* handle, CURLoption option,
                                  curl_write_callback value) const {
    return easy_setopt_(handle, option, value);
}

CURLcode CurlLibrary::setCallback(CURL* handle, CURLoption option,
                                  curl_xferinfo_callback value) const {
    return easy_setopt_(handle, option, value);
}
