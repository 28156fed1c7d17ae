#include "QAVURLRequest.h"

namespace {

bool sameField(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray QAVURLRequest::valueForHTTPHeaderField(const QByteArray& field) const {
    for (const auto& [name, value] : fields_.headers)
        if (sameField(name, field)) return value;
    return {};
}

void QAVMutableURLRequest::setValueForHTTPHeaderField(const QByteArray& value,
                                                      const QByteArray& field) {
    fields_.headers.removeIf([&](const auto& header) { return sameField(header.first, field); });
    fields_.headers.append({field, value});
}
