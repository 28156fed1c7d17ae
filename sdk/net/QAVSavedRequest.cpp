#include "QAVSavedRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QAVSavedRequest {

namespace {

constexpr const char* kFormat = "QAVSavedRequest";
constexpr int kVersion = 1;

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done,
                                  static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// Linux: an unnamed file in the folder, linked under its name once complete; a process
// killed half-way leaves nothing behind. link() refuses an existing name.
bool writeUnnamed(const QByteArray& folder, const QByteArray& path, const QByteArray& bytes,
                  bool* unsupported) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (ok) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        ok = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                      AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder);
    Q_UNUSED(path);
    Q_UNUSED(bytes);
    *unsupported = true;
    return false;
#endif
}

// Elsewhere: a hidden temporary file beside the target, then a link under the name.
bool writeNamed(const QByteArray& path, const QByteArray& bytes) {
    const QByteArray temporary = QFile::encodeName(
        QFileInfo(QFile::decodeName(path)).path() + "/." +
        QFileInfo(QFile::decodeName(path)).fileName() + ".tmp");
    const int fd = ::open(temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ::close(fd);
    ok = ok && ::link(temporary.constData(), path.constData()) == 0;
    ::unlink(temporary.constData());
    return ok;
}

}  // namespace

QByteArray encode(const QAVURLRequest& request) {
    QJsonArray headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields())
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    const QJsonObject object{
        {"format", QLatin1String(kFormat)},
        {"version", kVersion},
        {"url", QString::fromUtf8(request.URL().toEncoded())},
        {"method", QString::fromLatin1(request.HTTPMethod())},
        {"headers", headers},
        {"body", QString::fromLatin1(request.HTTPBody().toBase64())},
        {"timeout", request.timeoutInterval()},
        {"cachePolicy", request.cachePolicy()},
        {"mutable", request.isMutable()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QAVURLRequestPtr decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return nullptr;
    const QJsonObject o = document.object();
    if (o.value("format").toString() != QLatin1String(kFormat) ||
        o.value("version").toInt(-1) != kVersion)
        return nullptr;
    const QJsonValue url = o.value("url"), method = o.value("method"),
                     headers = o.value("headers"), body = o.value("body"),
                     timeout = o.value("timeout"), cachePolicy = o.value("cachePolicy"),
                     isMutable = o.value("mutable");
    if (!url.isString() || !method.isString() || !headers.isArray() || !body.isString() ||
        !timeout.isDouble() || !cachePolicy.isDouble() || !isMutable.isBool())
        return nullptr;

    QAVURLRequestFields fields;
    fields.url = QUrl::fromEncoded(url.toString().toUtf8(), QUrl::StrictMode);
    if (!fields.url.isValid() || fields.url.isRelative()) return nullptr;
    fields.httpMethod = method.toString().toLatin1();
    for (const QJsonValue& header : headers.toArray()) {
        const QJsonArray pair = header.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return nullptr;
        fields.headers.append({pair[0].toString().toLatin1(), pair[1].toString().toLatin1()});
    }
    const auto decodedBody = QByteArray::fromBase64Encoding(
        body.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodedBody) return nullptr;
    fields.body = *decodedBody;
    fields.timeoutInterval = timeout.toDouble();
    fields.cachePolicy = cachePolicy.toInt();
    if (isMutable.toBool()) return std::make_shared<QAVMutableURLRequest>(std::move(fields));
    return std::make_shared<QAVURLRequest>(std::move(fields));
}

bool write(const QString& path, const QAVURLRequest& request) {
    const QByteArray bytes = encode(request);
    const QByteArray native = QFile::encodeName(path);
    bool unsupported = false;
    if (writeUnnamed(QFile::encodeName(QFileInfo(path).path()), native, bytes, &unsupported))
        return true;
    return unsupported && writeNamed(native, bytes);
}

QAVURLRequestPtr read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) return nullptr;
    return decode(file.read(kMaxFileSize));
}

}  // namespace QAVSavedRequest
