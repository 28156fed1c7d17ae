#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

// Deeper nesting than any real property list; it keeps hostile input off the stack's end.
inline constexpr int kMaxPlistDepth = 512;

// Why a text is not an old-style property list, and where: line numbers count from 1.
struct PlistParseError {
    int line = 0;
    QString message;
};

struct OldStylePlistResult {
    std::optional<QVariant> value;  // absent exactly when `error` says why
    PlistParseError error;
};

// Parses an old-style (OpenStep) text property list such as project.pbxproj into a tree
// of QVariantMap records, QVariantList lists, QString texts and QByteArray data. Takes
// UTF-8, or UTF-16 or UTF-32 after a byte-order mark; understands quoted strings ("..." or '...') with
// \n \t \" \\ \Uxxxx and octal escapes, unquoted strings, <hex data>, and /* */ and //
// comments. Never crashes on bad input: nesting is limited and every fault is an error.
[[nodiscard]] OldStylePlistResult parseOldStylePlist(QByteArrayView bytes);
