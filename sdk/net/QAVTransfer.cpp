#include "QAVTransfer.h"

#include "CurlLibrary.h"
#include "QAVSettings.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr long kMaxRedirects = 16;

struct Reply {
    QByteArray body;
    QAVHeaderList headers;
    bool tooLong = false;
};

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    const size_t bytes = size * count;
    if (reply->body.size() + static_cast<qsizetype>(bytes) > kQAVMaxResponseBody) {
        reply->tooLong = true;
        return 0;  // aborts the transfer
    }
    reply->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int onProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* reply = static_cast<Reply*>(userdata);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    // A status line starts the headers of a new response (redirects, 100 Continue).
    if (line.startsWith("HTTP/")) {
        reply->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        reply->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return bytes;
}

QString mimeTypeOf(const QAVHeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0) continue;
        const qsizetype semicolon = value.indexOf(';');
        return QString::fromLatin1(semicolon < 0 ? value : value.left(semicolon))
            .trimmed()
            .toLower();
    }
    return {};
}

struct CurlDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* c) const { curl->easyCleanup(c); }
    void operator()(curl_slist* l) const { curl->slistFreeAll(l); }
};

QAVError transportError(int code, const QString& description) {
    QAVError error;
    error.domain = QLatin1String(NSURLErrorDomain);
    error.code = code;
    error.localizedDescription = description;
    return error;
}

QAVError transportError(const CurlLibrary& curl, CURLcode code, const char* detail) {
    return transportError(QAVURLErrorCodeForCurlCode(code),
                          QString::fromUtf8(*detail ? detail : curl.easyStrerror(code)));
}

}  // namespace

void QAVTransferGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const CurlLibrary* curl = CurlLibrary::instance())
            curl->globalInit(CURL_GLOBAL_DEFAULT);
    });
}

int QAVURLErrorCodeForCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
        return NSURLErrorCancelled;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorNotConnectedToInternet;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
        return NSURLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return NSURLErrorCannotDecodeContentData;
    case CURLE_FILESIZE_EXCEEDED:
        return NSURLErrorDataLengthExceedsMaximum;
    case CURLE_SSL_CONNECT_ERROR:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorServerCertificateUntrusted;
    default:
        return NSURLErrorUnknown;
    }
}

QAVTransferResult QAVTransfer(const QAVURLRequestFields& request,
                              const std::atomic<bool>* cancel) {
    QAVTransferGlobalInit();
    QAVTransferResult result;
    const CurlLibrary* curl = CurlLibrary::instance();
    if (!curl) {
        // Like a failure of the client's own set-up: the request stays for a later try.
        result.error = transportError(NSURLErrorUnknown, CurlLibrary::loadError());
        return result;
    }
    std::unique_ptr<CURL, CurlDeleter> easy(curl->easyInit(), CurlDeleter{curl});
    if (!easy) {
        result.error = transportError(*curl, CURLE_FAILED_INIT, "");
        return result;
    }
    CURL* c = easy.get();
    Reply reply;
    char detail[CURL_ERROR_SIZE] = {};

    const QByteArray url = request.url.toEncoded();
    const double timeout =
        request.timeoutInterval > 0 ? request.timeoutInterval : kQAVDefaultTimeoutInterval;
    curl->setPointer(c, CURLOPT_URL, url.constData());
    // An https request never steps down to http: the report and its key would travel
    // in clear. A libcurl that does not take these limits sends nothing.
    const bool secure = request.url.scheme().compare("https", Qt::CaseInsensitive) == 0;
    const std::pair<CURLoption, const char*> limits[] = {
        {CURLOPT_PROTOCOLS_STR, "http,https"},
        {CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https"},
    };
    for (const auto& [option, protocols] : limits) {
        if (const CURLcode code = curl->setPointer(c, option, protocols); code != CURLE_OK) {
            result.error = transportError(*curl, code, "");
            return result;
        }
    }
    curl->setLong(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl->setLong(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    const QByteArray trusted = QFile::encodeName(QAVSettings::trustedCertificatesFile());
    if (!trusted.isEmpty()) curl->setPointer(c, CURLOPT_CAINFO, trusted.constData());
    curl->setLong(c, CURLOPT_NOSIGNAL, 1L);
    curl->setLong(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
    curl->setPointer(c, CURLOPT_ACCEPT_ENCODING, "");
    curl->setPointer(c, CURLOPT_ERRORBUFFER, detail);
    curl->setCallback(c, CURLOPT_WRITEFUNCTION, onBody);
    curl->setPointer(c, CURLOPT_WRITEDATA, &reply);
    curl->setCallback(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl->setPointer(c, CURLOPT_HEADERDATA, &reply);
    if (cancel) {
        curl->setCallback(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl->setPointer(c, CURLOPT_XFERINFODATA, cancel);
        curl->setLong(c, CURLOPT_NOPROGRESS, 0L);
    }

    const QByteArray method = request.httpMethod.isEmpty() ? "GET" : request.httpMethod;
    if (method == "HEAD") {
        curl->setLong(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !request.body.isEmpty()) {
        curl->setOffset(c, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
        curl->setPointer(c, CURLOPT_POSTFIELDS, request.body.constData());
        if (method != "POST") curl->setPointer(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    // "Expect:" turns off the 100-continue round trip that curl adds to larger bodies.
    curl_slist* list = curl->slistAppend(nullptr, "Expect:");
    for (const auto& [name, value] : request.headers) {
        const QByteArray line = value.isEmpty() ? name + ";" : name + ": " + value;
        if (curl_slist* next = curl->slistAppend(list, line.constData())) list = next;
    }
    std::unique_ptr<curl_slist, CurlDeleter> headers(list, CurlDeleter{curl});
    curl->setPointer(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl->easyPerform(c);
    if (code != CURLE_OK) {
        result.error =
            transportError(*curl, reply.tooLong ? CURLE_FILESIZE_EXCEEDED : code, detail);
        return result;
    }
    long status = 0;
    curl->responseCode(c, &status);
    QAVHTTPResponse response;
    response.statusCode = static_cast<int>(status);
    response.MIMEType = mimeTypeOf(reply.headers);
    response.allHeaderFields = std::move(reply.headers);
    result.response = std::move(response);
    result.body = std::move(reply.body);
    return result;
}
