#include "QAVRequestManager.h"
#include "QAVTransfer.h"
#include "SdkTestSupport.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>

namespace {

using sdktest::CallbackProbe;
using sdktest::LogSwitch;
using sdktest::StdoutCapture;
using Reply = TestCollector::Reply;

std::shared_ptr<QAVMutableURLRequest> request(const QString& url) {
    return std::make_shared<QAVMutableURLRequest>(QUrl(url));
}

QJsonValue json(const char* text) {
    const QJsonDocument d = QJsonDocument::fromJson(text);
    return d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
}

class PlainSendTest : public ::testing::Test {
protected:
    TestCollector collector;
    QAVRequestManager manager;
};

TEST_F(PlainSendTest, StatusMediaTypeAndFailureReasonTable) {
    const QByteArray notUtf8("\xff\xfe", 2);
    const QByteArray binary("\x00\x01\x02", 3);
    const struct {
        const char* path;
        Reply reply;
        QAVValue result;
        int errorCode;  // 0: no error
        QAVValue reason;
    } cases[] = {
        {"/399", {399, "text/plain", "fine"}, QString("fine"), 0, {}},
        {"/400", {400, "text/plain", "bad"}, QString("bad"), 400, QString("bad")},
        {"/json-all", {404, "application/json", R"({"errors":"E1","error":"E2","err":"E3"})"},
         json(R"({"errors":"E1","error":"E2","err":"E3"})"), 404, QJsonValue("E1")},
        {"/json-error", {404, "application/json", R"({"error":"E2","err":"E3"})"},
         json(R"({"error":"E2","err":"E3"})"), 404, QJsonValue("E2")},
        {"/json-err", {404, "application/json", R"({"err":"E3"})"}, json(R"({"err":"E3"})"), 404,
         QJsonValue("E3")},
        {"/json-none", {404, "application/json", R"({"message":"x"})"}, json(R"({"message":"x"})"),
         404, QString("Unknown reason")},
        {"/json-list-reason", {422, "application/json", R"({"errors":["a","b"]})"},
         json(R"({"errors":["a","b"]})"), 422, json(R"(["a","b"])")},
        {"/json-array", {500, "application/json", "[1,2]"}, json("[1,2]"), 500,
         QString("Unknown reason")},
        {"/json-broken", {500, "application/json", "{not json"}, std::monostate{}, 500,
         QString("Unknown reason")},
        {"/json-scalar", {200, "application/json", "42"}, std::monostate{}, 0, {}},
        {"/json-params", {200, "application/json; charset=utf-8", "[true]"}, json("[true]"), 0, {}},
        {"/text-500", {500, "text/plain", "boom"}, QString("boom"), 500, QString("boom")},
        {"/html", {200, "text/html", "<p>hi</p>"}, QString("<p>hi</p>"), 0, {}},
        {"/text-bad-utf8", {503, "text/plain", notUtf8}, std::monostate{}, 503,
         QString("Unknown reason")},
        {"/octets-500", {500, "application/octet-stream", binary}, binary, 500, binary},
        {"/octets", {200, "application/octet-stream", binary}, binary, 0, {}},
        {"/no-type", {200, "", "raw"}, QByteArray("raw"), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        collector.setReply(c.path, c.reply);
        CallbackProbe probe;
        manager.sendRequestOnQueue(request(collector.url(c.path)), probe.callback());
        ASSERT_TRUE(probe.wait());
        EXPECT_EQ(probe.result(), c.result) << QAVDescription(probe.result()).toStdString();
        const auto error = probe.error();
        if (c.errorCode == 0) {
            EXPECT_FALSE(error) << error->localizedDescription.toStdString();
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, QAVHTTPErrorDomain);
        EXPECT_TRUE(error->domain.endsWith(".httperror"));
        EXPECT_EQ(error->code, c.errorCode);
        EXPECT_EQ(error->localizedDescription, QString("Server return HTTP Code:%1").arg(c.errorCode));
        EXPECT_EQ(error->localizedFailureReason, c.reason)
            << QAVDescription(error->localizedFailureReason).toStdString();
    }
}

TEST_F(PlainSendTest, TransportFailuresKeepTheirCodesAndBuildNoHttpError) {
    TestCollector closed;
    const QString refused = closed.url("/gone");
    closed.stop();
    collector.setReply("/reset", {500, "text/plain", "x", 0, TestCollector::Action::Reset});
    collector.setReply("/silent", {500, "text/plain", "x", 0, TestCollector::Action::CloseWithoutAnswer});
    collector.setReply("/slow", {500, "text/plain", "late", 1000});
    const struct {
        QString url;
        double timeout;
        qint64 code;
    } cases[] = {
        {refused, 60, NSURLErrorNotConnectedToInternet},
        {collector.url("/reset"), 60, NSURLErrorNetworkConnectionLost},
        {collector.url("/silent"), 60, NSURLErrorNetworkConnectionLost},
        {collector.url("/slow"), 0.3, NSURLErrorTimedOut},
        {"ftp://127.0.0.1/file", 60, NSURLErrorUnsupportedURL},
    };
    LogSwitch on(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        auto r = request(c.url);
        r->setTimeoutInterval(c.timeout);
        CallbackProbe probe;
        StdoutCapture capture;
        manager.sendRequestOnQueue(r, probe.callback());
        ASSERT_TRUE(probe.wait());
        EXPECT_FALSE(capture.finish().contains("HTTP Error"));
        ASSERT_TRUE(probe.error());
        EXPECT_EQ(probe.error()->domain, NSURLErrorDomain);
        EXPECT_EQ(probe.error()->code, c.code) << probe.error()->localizedDescription.toStdString();
        EXPECT_EQ(probe.result(), QAVValue());
    }
}

TEST(QAVTransferTest, CurlResultsTranslateToUrlErrorCodes) {
    const struct {
        CURLcode curl;
        int code;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, NSURLErrorTimedOut},
        {CURLE_GOT_NOTHING, NSURLErrorNetworkConnectionLost},
        {CURLE_RECV_ERROR, NSURLErrorNetworkConnectionLost},
        {CURLE_SEND_ERROR, NSURLErrorNetworkConnectionLost},
        {CURLE_COULDNT_RESOLVE_HOST, NSURLErrorNotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, NSURLErrorNotConnectedToInternet},
        {CURLE_PEER_FAILED_VERIFICATION, NSURLErrorServerCertificateUntrusted},
        {CURLE_SSL_CONNECT_ERROR, NSURLErrorSecureConnectionFailed},
        {CURLE_TOO_MANY_REDIRECTS, NSURLErrorHTTPTooManyRedirects},
        {CURLE_OUT_OF_MEMORY, NSURLErrorUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(QAVURLErrorCodeForCurlCode(c.curl), c.code) << c.curl;
}

TEST_F(PlainSendTest, VersionHeaderOnlyOnMutableRequestsReplacingTheCallers) {
    auto mutableRequest = request(collector.url("/mutable"));
    mutableRequest->setValueForHTTPHeaderField("caller's own", "qav_sdk_version");
    QAVURLRequestFields fields;
    fields.url = QUrl(collector.url("/immutable"));
    fields.headers = {{"QAV_SDK_VERSION", "caller's own"}};
    auto immutableRequest = std::make_shared<QAVURLRequest>(fields);
    auto bare = std::make_shared<QAVURLRequest>(QUrl(collector.url("/bare")));
    for (const QAVURLRequestPtr& r : {QAVURLRequestPtr(mutableRequest), immutableRequest, bare}) {
        CallbackProbe probe;
        manager.sendRequestOnQueue(r, probe.callback());
        ASSERT_TRUE(probe.wait());
    }
    const auto received = collector.requests();
    ASSERT_EQ(received.size(), 3);
    int versionHeaders = 0;
    for (const auto& [name, value] : received[0].headers)
        versionHeaders += name.compare("QAV_SDK_VERSION", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(versionHeaders, 1);
    EXPECT_EQ(received[0].header("QAV_SDK_VERSION"), "1.0(Build 15)");
    EXPECT_EQ(received[1].header("QAV_SDK_VERSION"), "caller's own");
    EXPECT_TRUE(received[2].header("QAV_SDK_VERSION").isNull());
}

TEST_F(PlainSendTest, MethodHeadersAndBodyArriveAsGiven) {
    auto r = request(collector.url("/post?x=1"));
    r->setHTTPMethod("POST");
    r->setValueForHTTPHeaderField("application/json", "Content-Type");
    const QByteArray body = QByteArray(5000, 'b') + QByteArray("\0tail", 5);
    r->setHTTPBody(body);
    auto put = request(collector.url("/put"));
    put->setHTTPMethod("PUT");
    for (const QAVURLRequestPtr& each : {QAVURLRequestPtr(r), QAVURLRequestPtr(put)}) {
        CallbackProbe probe;
        manager.sendRequestOnQueue(each, probe.callback());
        ASSERT_TRUE(probe.wait());
    }
    const auto received = collector.requests();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/post?x=1");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_TRUE(received[1].body.isEmpty());
}

TEST_F(PlainSendTest, HttpErrorLineNamesHeadersUrlWithoutQueryAndReason) {
    collector.setReply("/fail", {500, "text/plain", "broken"});
    LogSwitch on(true);
    StdoutCapture capture;
    CallbackProbe probe;
    manager.sendRequestOnQueue(request(collector.url("/fail?secret=1")), probe.callback());
    ASSERT_TRUE(probe.wait());
    const QByteArray out = capture.finish();
    EXPECT_TRUE(out.contains("HTTP Error:\n{")) << out.toStdString();
    EXPECT_TRUE(out.contains("Content-Type: text/plain"));
    EXPECT_TRUE(out.contains("}\nURL:" + collector.url("/fail").toUtf8() + "\nbroken\n\n"))
        << out.toStdString();
    EXPECT_FALSE(out.contains("secret"));
}

TEST_F(PlainSendTest, WithoutCallbackTheRequestGoesOutAndNothingIsLogged) {
    collector.setReply("/fail", {500, "text/plain", "broken"});
    LogSwitch on(true);
    StdoutCapture capture;
    manager.sendRequestOnQueue(request(collector.url("/fail")), nullptr);
    ASSERT_TRUE(collector.waitForRequests(1, std::chrono::seconds(20)));
    manager.requestQueue()->waitForDone();
    EXPECT_EQ(capture.finish(), QByteArray());
}

TEST_F(PlainSendTest, AbsentRequestIsRefusedAtOnce) {
    LogSwitch on(true);
    StdoutCapture capture;
    CallbackProbe probe;
    manager.sendRequestOnQueue(nullptr, probe.callback());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.result(), QAVValue());
    EXPECT_FALSE(probe.error());
    manager.sendRequestOnQueue(nullptr, nullptr);
    const QByteArray out = capture.finish();
    EXPECT_EQ(out.count("Request is nil\n"), 2);
    EXPECT_EQ(collector.requestCount(), 0);
}

TEST(QAVRequestManagerTest, GeneralRequestAndNetworkType) {
    const auto r = QAVRequestManager::generalRequestWithURL("https://example.org/v?x=1");
    EXPECT_TRUE(r->isMutable());
    EXPECT_EQ(r->URL(), QUrl("https://example.org/v?x=1"));
    EXPECT_EQ(r->timeoutInterval(), 20.0);
    EXPECT_EQ(r->cachePolicy(), NSURLRequestUseProtocolCachePolicy);
    EXPECT_EQ(r->HTTPMethod(), "GET");
    EXPECT_EQ(QAVURLRequest(QUrl("http://x/")).timeoutInterval(), 60.0);
    const QString type = QAVRequestManager::networkType();
    EXPECT_TRUE(type == "WiFi" || type == "WWAN" || type == "-") << type.toStdString();
    EXPECT_EQ(&QAVRequestManager::defaultManager(), &QAVRequestManager::defaultManager());
}

TEST(QAVRequestTest, IdIsMadeOnFirstReadAndKept) {
    const QAVRequest a(QUrl("http://127.0.0.1/a")), b(QUrl("http://127.0.0.1/b"));
    const QString id = a.id();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(a.id(), id);
    EXPECT_NE(b.id(), id);
    EXPECT_TRUE(a.isMutable());
}

}  // namespace
