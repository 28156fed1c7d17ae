#include "QAVUpdateCheck.h"

#include "QAVRequestManager.h"
#include "QAVSettings.h"
#include "QAVUtils.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qavupdate {

namespace {

constexpr double kTimeout = 20.0;

// A field of the reply: absent, a text, or of the wrong type (which ends the check).
struct Field {
    bool wrongType = false;
    std::optional<QString> text;
};

Field field(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) return {};
    if (!value.isString()) return {true, std::nullopt};
    return {false, value.toString()};
}

std::optional<QJsonObject> replyObject(const QAVValue& result) {
    if (const auto* json = std::get_if<QJsonValue>(&result); json && json->isObject())
        return json->toObject();
    if (const auto* text = std::get_if<QString>(&result)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (doc.isObject()) return doc.object();
    }
    return std::nullopt;
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

qsizetype digitRunEnd(const QString& s, qsizetype i) {
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    return i;
}

}  // namespace

QUrl appStoreURL(const QString& base, const QString& appId) {
    return QUrl::fromEncoded(base.toUtf8() + "/lookup?country=cn&bundleId=" +
                             QUrl::toPercentEncoding(appId));
}

QUrl versionServiceURL(const QString& base, const QString& appId, const QString& token) {
    QByteArray url = base.toUtf8() + "/api/v2/app/version/" + QUrl::toPercentEncoding(appId);
    if (!token.isEmpty()) url += "?token=" + QUrl::toPercentEncoding(token);
    return QUrl::fromEncoded(url);
}

int compareNumeric(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype ei = digitRunEnd(a, i), ej = digitRunEnd(b, j);
            // Compare the runs' values without converting: skip leading zeros, then the
            // longer run is the larger, then digit by digit.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (; si < ei; ++si, ++sj)
                if (a[si] != b[sj]) return a[si] < b[sj] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<QJsonObject> updateResult(const QJsonObject& reply, bool versionService,
                                        const QString& currentVersion,
                                        const QString& currentBuild) {
    Field url, notes, version, build;
    if (versionService) {
        url = field(reply, "update_url");
        notes = field(reply, "changelog");
        version = field(reply, "versionShort");
        build = field(reply, "version");
    } else {
        build.text = QString();
        if (reply.value("resultCount").toInteger(-1) == 1) {
            const QJsonValue results = reply.value("results");
            if (!results.isArray() || results.toArray().isEmpty() ||
                !results.toArray().first().isObject())
                return std::nullopt;
            const QJsonObject first = results.toArray().first().toObject();
            url = field(first, "trackViewUrl");
            notes = field(first, "releaseNotes");
            version = field(first, "version");
        } else {
            version.text = QStringLiteral("0");
            url.text = notes.text = QString();
        }
    }
    if (url.wrongType || notes.wrongType || version.wrongType || build.wrongType)
        return std::nullopt;
    const bool newer = version.text && compareNumeric(*version.text, currentVersion) > 0;
    const bool sameBuild = !versionService || (build.text && *build.text == currentBuild);
    if (!newer && sameBuild) return std::nullopt;
    QJsonObject result{{"updateURL", url.text.value_or(QString())},
                       {"version", version.text.value_or(QString())},
                       {"changelog", notes.text.value_or(QString())}};
    if (!sameBuild) result.insert("build", build.text.value_or(QString()));
    return result;
}

void checkForUpdate(QAVCallback callback, const std::optional<QString>& token) {
    if (!callback) return;
    const QString appId = QAVUtils::appInfo().value("app_id").toString();
    QAVURLRequestFields fields;
    fields.url = token ? versionServiceURL(QAVSettings::versionServiceBaseURL(), appId, *token)
                       : appStoreURL(QAVSettings::appStoreLookupBaseURL(), appId);
    fields.cachePolicy = NSURLRequestReloadIgnoringLocalCacheData;
    fields.timeoutInterval = kTimeout;
    const bool versionService = token.has_value();
    QAVRequestManager::sendRequest(
        std::make_shared<QAVURLRequest>(std::move(fields)),
        [callback = std::move(callback), versionService](const QAVValue& result,
                                                         const std::optional<QAVError>& error) {
            if (error) return callback(result, error);
            const std::optional<QJsonObject> reply = replyObject(result);
            if (!reply) return callback(std::monostate{}, std::nullopt);
            const QJsonObject app = QAVUtils::appInfo();
            const std::optional<QJsonObject> update = updateResult(
                *reply, versionService, app.value("version").toString(),
                app.value("build").toString());
            if (!update) return callback(std::monostate{}, std::nullopt);
            callback(QJsonValue(*update), std::nullopt);
        });
}

}  // namespace qavupdate
