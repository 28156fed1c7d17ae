#include "QAVLog.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qavlog {

namespace {

// Longest printf conversion spec we rebuild ("%-+ #0" flags, width, precision).
constexpr std::size_t kMaxSpec = 32;
// Raw bytes longer than this print as a prefix and their length.
constexpr qsizetype kMaxBytesShown = 64;

QByteArray formatNumber(const QByteArray& spec, char conversion, const Arg& a) {
    char buffer[128];
    QByteArray full = spec;
    int n = 0;
    switch (conversion) {
    case 'd': case 'i': {
        full += "ll";
        full += conversion;
        const long long v = a.kind == Arg::Kind::Unsigned ? static_cast<long long>(a.u) : a.i;
        n = std::snprintf(buffer, sizeof buffer, full.constData(), v);
        break;
    }
    case 'u': case 'x': case 'X': case 'o': case 'c': {
        if (conversion != 'c') full += "ll";
        full += conversion;
        const unsigned long long v =
            a.kind == Arg::Kind::Signed ? static_cast<unsigned long long>(a.i) : a.u;
        n = conversion == 'c'
                ? std::snprintf(buffer, sizeof buffer, full.constData(), static_cast<int>(v))
                : std::snprintf(buffer, sizeof buffer, full.constData(), v);
        break;
    }
    case 'p':
        full += 'p';
        n = std::snprintf(buffer, sizeof buffer, full.constData(), a.p);
        break;
    default:  // f, F, e, E, g, G, a, A
        full += conversion;
        n = std::snprintf(buffer, sizeof buffer, full.constData(),
                          a.kind == Arg::Kind::Floating ? a.d : static_cast<double>(a.i));
        break;
    }
    if (n < 0) return {};
    return QByteArray(buffer, std::min<int>(n, sizeof buffer - 1));
}

QByteArray render(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::Text: return a.text;
    case Arg::Kind::Signed: return QByteArray::number(a.i);
    case Arg::Kind::Unsigned: return QByteArray::number(a.u);
    case Arg::Kind::Floating: return QByteArray::number(a.d);
    case Arg::Kind::Pointer: return formatNumber("%", 'p', a);
    }
    return {};
}

}  // namespace

bool enabled() { return std::getenv("QAV_LOG") != nullptr; }

QByteArray format(const char* format, std::initializer_list<Arg> args) {
    QByteArray out;
    const Arg* next = args.begin();
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') {
            out += *c;
            continue;
        }
        if (c[1] == '%') {
            out += '%';
            ++c;
            continue;
        }
        // Collect flags, width, precision and length modifiers up to the conversion.
        QByteArray spec = "%";
        const char* s = c + 1;
        while (*s != '\0' && std::strchr("-+ #0123456789.", *s) != nullptr &&
               static_cast<std::size_t>(spec.size()) < kMaxSpec)
            spec += *s++;
        while (*s != '\0' && std::strchr("hlqLjzt", *s) != nullptr) ++s;
        if (*s == '\0') break;
        const char conversion = *s;
        c = s;
        if (next == args.end()) continue;  // more placeholders than arguments
        const Arg& a = *next++;
        if (conversion == '@' || conversion == 's' || a.kind == Arg::Kind::Text)
            out += render(a);
        else
            out += formatNumber(spec, conversion, a);
    }
    return out;
}

void write(const char* fmt, std::initializer_list<Arg> args) {
    const QByteArray message = format(fmt, args);
    // Storage of the call's own, so concurrent entries cannot overwrite each other's time.
    char timeText[20] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(timeText, sizeof timeText, "%H:%M:%S", &local);
    // One formatted write: stdio's stream lock keeps the entry whole.
    std::printf("\n\xe2\x93\x86\xe2\x92\xb6\xe2\x93\x8b %s\xe2\x96\x90 %s\n", timeText,
                message.constData());
}

Arg arg(const char* text) { return Arg{Arg::Kind::Text, QByteArray(text ? text : "(null)")}; }
Arg arg(const QString& text) { return Arg{Arg::Kind::Text, text.toUtf8()}; }
Arg arg(const QByteArray& bytes) { return Arg{Arg::Kind::Text, describe(bytes)}; }
Arg arg(const QJsonValue& value) { return Arg{Arg::Kind::Text, describe(value)}; }
Arg arg(const QJsonObject& object) { return arg(QJsonValue(object)); }
Arg arg(const QJsonArray& array) { return arg(QJsonValue(array)); }

Arg arg(const QStringList& list) {
    return Arg{Arg::Kind::Text, "(" + list.join(", ").toUtf8() + ")"};
}

Arg arg(const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray text = "{";
    for (const auto& [name, value] : headers) {
        if (text.size() > 1) text += "; ";
        text += name + ": " + value;
    }
    return Arg{Arg::Kind::Text, text + "}"};
}

Arg arg(const void* pointer) {
    Arg a;
    a.kind = Arg::Kind::Pointer;
    a.p = pointer;
    return a;
}

Arg arg(double value) {
    Arg a;
    a.kind = Arg::Kind::Floating;
    a.d = value;
    return a;
}

QByteArray describe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Object: return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array: return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::String: return value.toString().toUtf8();
    case QJsonValue::Double: return QByteArray::number(value.toDouble());
    case QJsonValue::Bool: return value.toBool() ? "true" : "false";
    case QJsonValue::Null: return "null";
    case QJsonValue::Undefined: return "(none)";
    }
    return {};
}

QByteArray describe(const QByteArray& bytes) {
    if (bytes.size() <= kMaxBytesShown) return "<" + bytes.toHex(' ') + ">";
    return "<" + bytes.left(kMaxBytesShown).toHex(' ') + " ...> (" +
           QByteArray::number(bytes.size()) + " bytes)";
}

}  // namespace qavlog
