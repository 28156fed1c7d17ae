#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>
#include <type_traits>

// The SDK's debug print. Silent unless the environment holds QAV_LOG (any value, the
// empty one included); the variable is read anew on every call and the message is not
// even formatted while it is unset. Each entry goes to standard output in one write of
// "\nⓆⒶⓋ %s▐ %s\n" (local time "%H:%M:%S", message as UTF-8), so entries of different
// threads never mix. Standard output is not flushed.
//
// The format follows printf, with "%@" for the description of an object argument.
// Arguments are typed: texts (QString, const char*), lists, byte arrays, JSON values
// and header lists print their description under "%@"; numbers and pointers go through
// the printf conversion named in the format. Thread safety: callable from any thread.

namespace qavlog {

// One argument of an entry, already reduced to what the formatter needs.
struct Arg {
    enum class Kind { Text, Signed, Unsigned, Floating, Pointer };
    Kind kind = Kind::Text;
    QByteArray text;  // UTF-8 description for Kind::Text
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    const void* p = nullptr;
};

bool enabled();
void write(const char* format, std::initializer_list<Arg> args);
// The message part only: `format` filled with `args`.
QByteArray format(const char* format, std::initializer_list<Arg> args);

Arg arg(const char* text);
Arg arg(const QString& text);
Arg arg(const QStringList& list);
Arg arg(const QByteArray& bytes);
Arg arg(const QJsonValue& value);
Arg arg(const QJsonObject& object);
Arg arg(const QJsonArray& array);
Arg arg(const QList<QPair<QByteArray, QByteArray>>& headers);
Arg arg(const void* pointer);
Arg arg(double value);

template <std::integral T>
Arg arg(T value) {
    Arg a;
    if constexpr (std::is_signed_v<T>) {
        a.kind = Arg::Kind::Signed;
        a.i = value;
    } else {
        a.kind = Arg::Kind::Unsigned;
        a.u = value;
    }
    return a;
}

// Printed forms shared with other log lines of the SDK.
QByteArray describe(const QJsonValue& value);
QByteArray describe(const QByteArray& bytes);

}  // namespace qavlog

template <typename... Args>
void QAVLog(const char* format, const Args&... args) {
    if (!qavlog::enabled()) return;
    qavlog::write(format, {qavlog::arg(args)...});
}
