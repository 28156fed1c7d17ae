#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The part of a call stack that identifies a fault, so that the collector can group
// reports of the same one. Addresses change from run to run; symbols and offsets do not.
namespace qavdigest {

// The reduced stack: every line but the last, in order, without its frame address,
// each followed by "\n" — until a line of the application's own (one that contains
// `appName` and not " main "), which alone is the result. Without an application name
// every line is skipped and the result is empty.
QString reducedStack(const QStringList& lines, const std::optional<QString>& appName);

// The line without the address that the frame pattern finds in all but its last
// character; the line itself when the pattern finds none.
QString withoutAddress(const QString& line);

// MD5 text of the version, the build and the reduced stack, concatenated.
QString stackDigest(const QString& version, const QString& build, const QString& reduced);

}  // namespace qavdigest
