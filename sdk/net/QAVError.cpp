#include "QAVError.h"

#include "QAVLog.h"

const char QAVHTTPErrorDomain[] = QAV_HTTP_ERROR_DOMAIN_PREFIX ".httperror";
const char NSURLErrorDomain[] = "NSURLErrorDomain";

QString QAVDescription(const QAVValue& value) {
    struct Describe {
        QString operator()(std::monostate) const { return QStringLiteral("(none)"); }
        QString operator()(const QJsonValue& v) const {
            return QString::fromUtf8(qavlog::describe(v));
        }
        QString operator()(const QString& s) const { return s; }
        QString operator()(const QByteArray& b) const {
            return QString::fromUtf8(qavlog::describe(b));
        }
    };
    return std::visit(Describe{}, value);
}
