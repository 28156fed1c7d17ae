#include "Plist.h"

#include <cstdlib>

Plist Plist::parse(const QByteArray& bytes) {
    plist_t node = nullptr;
    if (bytes.isEmpty()) return {};
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &node);
    return Plist(node);
}

std::optional<QString> Plist::string(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(n, &value);
    QString out = QString::fromUtf8(value ? value : "");
    std::free(value);
    return out;
}

std::optional<uint64_t> Plist::uint(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_UINT) return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(n, &value);
    return value;
}

std::optional<QByteArray> Plist::data(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_DATA) return std::nullopt;
    char* value = nullptr;
    uint64_t length = 0;
    plist_get_data_val(n, &value, &length);
    QByteArray out(value, static_cast<qsizetype>(length));
    std::free(value);
    return out;
}

Plist& Plist::set(const char* key, const QString& value) {
    plist_dict_set_item(node_, key, plist_new_string(value.toUtf8().constData()));
    return *this;
}

Plist& Plist::set(const char* key, uint64_t value) {
    plist_dict_set_item(node_, key, plist_new_uint(value));
    return *this;
}

Plist& Plist::set(const char* key, bool value) {
    plist_dict_set_item(node_, key, plist_new_bool(value ? 1 : 0));
    return *this;
}

Plist& Plist::setData(const char* key, const QByteArray& value) {
    plist_dict_set_item(node_, key,
                        plist_new_data(value.constData(), static_cast<uint64_t>(value.size())));
    return *this;
}

Plist& Plist::set(const char* key, Plist value) {
    plist_dict_set_item(node_, key, value.release());
    return *this;
}

QByteArray Plist::toXml() const {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node_, &xml, &length);
    QByteArray out(xml, static_cast<qsizetype>(length));
    std::free(xml);
    return out;
}
