#include "QAVResponseDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

constexpr int kFirstErrorStatus = 400;

QAVValue unknownReason() { return QStringLiteral("Unknown reason"); }

}  // namespace

QAVDecodedBody QAVDecodeBody(const std::optional<QAVHTTPResponse>& response,
                             const std::optional<QByteArray>& body) {
    QAVDecodedBody decoded;
    if (!body) return decoded;
    if (!response) {
        decoded.result = *body;
        return decoded;
    }
    const QString& type = response->MIMEType;
    if (type.contains(QLatin1String("application/json"))) {
        decoded.countsAsJSON = true;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
        if (error.error == QJsonParseError::NoError) {
            if (document.isObject()) decoded.result = QJsonValue(document.object());
            else if (document.isArray()) decoded.result = QJsonValue(document.array());
        }
    } else if (type.contains(QLatin1String("text"))) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(*body);
        if (!utf8.hasError()) decoded.result = std::move(text);
    } else {
        decoded.result = *body;
    }
    return decoded;
}

QAVValue QAVHTTPFailureReason(const QAVDecodedBody& decoded) {
    if (decoded.countsAsJSON) {
        const QJsonValue* json = std::get_if<QJsonValue>(&decoded.result);
        if (json == nullptr || !json->isObject()) return unknownReason();
        const QJsonObject object = json->toObject();
        for (const char* key : {"errors", "error", "err"})
            if (object.contains(QLatin1String(key))) return object.value(QLatin1String(key));
        return unknownReason();
    }
    if (std::holds_alternative<std::monostate>(decoded.result)) return unknownReason();
    return decoded.result;
}

std::optional<QAVError> QAVHTTPError(int status, const QAVDecodedBody& decoded) {
    if (status < kFirstErrorStatus) return std::nullopt;
    QAVError error;
    error.domain = QLatin1String(QAVHTTPErrorDomain);
    error.code = status;
    error.localizedDescription = QStringLiteral("Server return HTTP Code:%1").arg(status);
    error.localizedFailureReason = QAVHTTPFailureReason(decoded);
    return error;
}
