#pragma once

#include <plist/plist.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// An owned libplist node, freed with it.
class Plist {
public:
    Plist() = default;
    explicit Plist(plist_t node) : node_(node) {}
    ~Plist() { if (node_) plist_free(node_); }
    Plist(Plist&& other) noexcept : node_(other.release()) {}
    Plist& operator=(Plist&& other) noexcept {
        if (this != &other) { if (node_) plist_free(node_); node_ = other.release(); }
        return *this;
    }

    static Plist dict() { return Plist(plist_new_dict()); }
    static Plist array() { return Plist(plist_new_array()); }
    // Parses XML or binary; an empty Plist when the bytes are neither.
    static Plist parse(const QByteArray& bytes);

    bool isDict() const { return node_ && plist_get_node_type(node_) == PLIST_DICT; }
    plist_t get() const { return node_; }
    plist_t release() { plist_t n = node_; node_ = nullptr; return n; }

    // Members of a dict; nothing when absent or of another type.
    std::optional<QString> string(const char* key) const;
    std::optional<uint64_t> uint(const char* key) const;
    std::optional<QByteArray> data(const char* key) const;
    plist_t item(const char* key) const { return isDict() ? plist_dict_get_item(node_, key) : nullptr; }

    Plist& set(const char* key, const QString& value);
    Plist& set(const char* key, const char* value) { return set(key, QString::fromUtf8(value)); }
    Plist& set(const char* key, uint64_t value);
    Plist& set(const char* key, bool value);
    Plist& setData(const char* key, const QByteArray& value);
    Plist& set(const char* key, Plist value);
    void append(Plist value) { plist_array_append_item(node_, value.release()); }

    QByteArray toXml() const;

private:
    plist_t node_ = nullptr;
};
