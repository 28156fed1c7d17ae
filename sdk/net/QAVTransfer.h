#pragma once

#include "QAVError.h"
#include "QAVURLRequest.h"

#include <QString>

#include <atomic>
#include <optional>

// What the HTTP client hands back for one request; it stands for the URL loading
// system's completion (response, body, error).
struct QAVHTTPResponse {
    int statusCode = 0;
    QString MIMEType;  // without parameters, lower case; empty when the reply had none
    QAVHeaderList allHeaderFields;
};

struct QAVTransferResult {
    std::optional<QAVHTTPResponse> response;  // absent after a transport failure
    std::optional<QByteArray> body;           // absent after a transport failure
    std::optional<QAVError> error;            // a transport error, domain NSURLErrorDomain
};

// Replies with longer bodies fail with NSURLErrorDataLengthExceedsMaximum.
inline constexpr qsizetype kQAVMaxResponseBody = 32 * 1024 * 1024;

// One blocking HTTP transfer with libcurl. Follows redirects over http and https only
// (https only from an https request: another target fails with NSURLErrorUnsupportedURL),
// verifies TLS peers (against QAVSettings::trustedCertificatesFile when that is set),
// and ends within the request's timeout (60 s when it has none of its own), or soon
// after `cancel` turns true (NSURLErrorCancelled). Where libcurl cannot be loaded, every
// transfer fails with NSURLErrorUnknown and a description that names the library and
// the loader's reason. Any thread; transfers on different threads do not share state.
QAVTransferResult QAVTransfer(const QAVURLRequestFields& request,
                              const std::atomic<bool>* cancel = nullptr);

// Loads libcurl and sets up the HTTP client's process-wide state (and the TLS
// library's) once; the first transfer does it otherwise. Any thread. That state is torn
// down at exit(), so a request queue calls this before arranging its own stop at exit.
void QAVTransferGlobalInit();

// The NSURLErrorDomain code for a libcurl result (a CURLcode): -1001 time-out, -1005
// lost connection, -1009 no connection, the other codes of QAVError.h for the failures
// they name, and NSURLErrorUnknown for the rest.
int QAVURLErrorCodeForCurlCode(int curlCode);
