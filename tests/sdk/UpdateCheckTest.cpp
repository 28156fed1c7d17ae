#include "CrashTestSupport.h"
#include "Fixtures.h"
#include "QAV.h"
#include "QAVUpdateCheck.h"
#include "QAVUtils.h"
#include "SdkTestSupport.h"
#include "TestCollector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace std::chrono_literals;
using sdktest::EnvSwitch;

TEST(UpdateCheckTest, NumericStringComparison) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.10", "1.9", 1},  {"1.9", "1.10", -1}, {"1.0", "1.0", 0},    {"1.01", "1.1", 0},
        {"1.0", "1.0.1", -1}, {"2", "10", -1},    {"1.0a", "1.0b", -1}, {"", "1", -1},
        {"10.0", "9.99", 1}, {"1.0 beta", "1.0", 1},
    };
    for (const Case& c : cases) {
        const int r = qavupdate::compareNumeric(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(UpdateCheckTest, DecisionTable) {
    const QJsonObject store{{"resultCount", 1},
                            {"results", QJsonArray{QJsonObject{{"trackViewUrl", "https://x/app"},
                                                               {"releaseNotes", "fixes"},
                                                               {"version", "1.10"}}}}};
    const auto service = [](const char* version, const char* build) {
        QJsonObject r{{"update_url", "https://x/dl"}, {"changelog", "notes"}};
        if (version) r.insert("versionShort", version);
        if (build) r.insert("version", build);
        return r;
    };
    struct Case {
        const char* name;
        QJsonObject reply;
        bool versionService;
        std::optional<QJsonObject> result;
    } cases[] = {
        {"store, newer", store, false,
         QJsonObject{{"updateURL", "https://x/app"}, {"changelog", "fixes"}, {"version", "1.10"}}},
        {"store, resultCount 0", {{"resultCount", 0}, {"results", QJsonArray{}}}, false, std::nullopt},
        {"store, no results", {{"resultCount", 1}, {"results", QJsonArray{}}}, false, std::nullopt},
        {"store, results not a list", {{"resultCount", 1}, {"results", 3}}, false, std::nullopt},
        {"service, newer, same build", service("1.10", "15"), true,
         QJsonObject{{"updateURL", "https://x/dl"}, {"changelog", "notes"}, {"version", "1.10"}}},
        {"service, newer, other build", service("1.10", "16"), true,
         QJsonObject{{"updateURL", "https://x/dl"}, {"changelog", "notes"}, {"version", "1.10"},
                     {"build", "16"}}},
        {"service, same version and build", service("1.9", "15"), true, std::nullopt},
        {"service, lower build", service("1.9", "14"), true,
         QJsonObject{{"updateURL", "https://x/dl"}, {"changelog", "notes"}, {"version", "1.9"},
                     {"build", "14"}}},
        {"service, older version, same build", service("1.8", "15"), true, std::nullopt},
        {"service, no versionShort, other build", service(nullptr, "16"), true,
         QJsonObject{{"updateURL", "https://x/dl"}, {"changelog", "notes"}, {"version", ""},
                     {"build", "16"}}},
        {"service, version not a text", {{"versionShort", 2}, {"version", "15"}}, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qavupdate::updateResult(c.reply, c.versionService, "1.9", "15"), c.result)
            << c.name;
}

// The id and the token are query and path components: neither can add a parameter or a
// path segment.
TEST(UpdateCheckTest, URLFormsAreEscaped) {
    EXPECT_EQ(qavupdate::appStoreURL("https://itunes.apple.com", "org.pelko.Pelko").toString(),
              "https://itunes.apple.com/lookup?country=cn&bundleId=org.pelko.Pelko");
    EXPECT_EQ(qavupdate::appStoreURL("https://s", "a&country=us#x").toEncoded(),
              "https://s/lookup?country=cn&bundleId=a%26country%3Dus%23x");
    EXPECT_EQ(qavupdate::versionServiceURL("https://v", "org.p", "").toEncoded(),
              "https://v/api/v2/app/version/org.p");
    EXPECT_EQ(qavupdate::versionServiceURL("https://v", "../admin?x", "t&k=1 2").toEncoded(),
              "https://v/api/v2/app/version/..%2Fadmin%3Fx?token=t%26k%3D1%202");
}

class UpdateCheckServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QAVUtils::setInfoDictionary({{"CFBundleShortVersionString", "1.9"},
                                     {"CFBundleVersion", "15"},
                                     {"CFBundleIdentifier", "org.pelko.a&b"},
                                     {"CFBundleName", "Pelko"}});
    }
    TestCollector collector_;
    EnvSwitch store_{"QAV_APPSTORE_URL", collector_.url("").toUtf8()};
    EnvSwitch service_{"QAV_VERSION_URL", collector_.url("").toUtf8()};
};

QJsonObject resultObject(const sdktest::CallbackProbe& probe) {
    const QAVValue result = probe.result();
    const auto* json = std::get_if<QJsonValue>(&result);
    return json ? json->toObject() : QJsonObject();
}

TEST_F(UpdateCheckServiceTest, AppStoreLookup) {
    TestCollector::Reply reply;
    reply.mediaType = "application/json";
    reply.body = R"({"resultCount":1,"results":[{"trackViewUrl":"https://apps/x","version":"2.0",)"
                 R"("releaseNotes":"new"}]})";
    collector_.setReply("/lookup", reply);
    QAV::checkForUpdate(nullptr, std::nullopt);  // no callback: nothing is sent
    sdktest::CallbackProbe probe;
    QAV::checkForUpdateInAppStore(probe.callback());
    ASSERT_TRUE(probe.wait());
    EXPECT_FALSE(probe.error());
    EXPECT_EQ(resultObject(probe),
              (QJsonObject{{"updateURL", "https://apps/x"}, {"version", "2.0"}, {"changelog", "new"}}));
    ASSERT_EQ(collector_.requestCount(), 1);
    const TestCollector::Request request = collector_.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/lookup?country=cn&bundleId=org.pelko.a%26b");
    EXPECT_TRUE(request.header("QAV_SDK_VERSION").isNull());
}

TEST_F(UpdateCheckServiceTest, VersionServiceRepliesAsTextAndErrors) {
    TestCollector::Reply text;
    text.mediaType = "text/plain";
    text.body = R"({"update_url":"u","changelog":"c","versionShort":"1.9","version":"15"})";
    collector_.setReply("/api/v2/app/version/org.pelko.a%26b", text);
    sdktest::CallbackProbe same;
    QAV::checkForUpdateInQAV(same.callback(), std::nullopt);
    ASSERT_TRUE(same.wait());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(same.result()));
    EXPECT_FALSE(same.error());
    EXPECT_EQ(collector_.requests().first().target, "/api/v2/app/version/org.pelko.a%26b");

    TestCollector::Reply missing;
    missing.status = 404;
    missing.mediaType = "application/json";
    missing.body = R"({"error":"no such app"})";
    collector_.setReply("/api/v2/app/version/org.pelko.a%26b", missing);
    sdktest::CallbackProbe notFound;
    QAV::checkForUpdate(notFound.callback(), QString("t k"));
    ASSERT_TRUE(notFound.wait());
    ASSERT_TRUE(notFound.error());
    EXPECT_EQ(notFound.error()->code, 404);
    EXPECT_TRUE(std::holds_alternative<QJsonValue>(notFound.result()));
    EXPECT_EQ(collector_.requests().last().target, "/api/v2/app/version/org.pelko.a%26b?token=t%20k");
}

// A real App Store reply: resultCount 1 with a version far above 1.9.
TEST_F(UpdateCheckServiceTest, RealAppStoreReplies) {
    PELKO_REQUIRE_FIXTURES();
    for (const char* name : {"appstore/mas_lookup_slack_resultCount1.json",
                             "appstore/mas_search_nonexistent_resultCount0.json"}) {
        QFile file(testsupport::fixturePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();
        const auto result = qavupdate::updateResult(reply, false, "1.9", "15");
        if (reply.value("resultCount").toInt() == 1) {
            ASSERT_TRUE(result) << name;
            EXPECT_EQ(result->keys(), (QStringList{"changelog", "updateURL", "version"}));
            EXPECT_TRUE(result->value("updateURL").toString().startsWith("https://"));
        } else {
            EXPECT_FALSE(result) << name;
        }
    }
}

}  // namespace
