#pragma once

#include "QAVError.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The update check behind QAV's checkForUpdate operations: asks the App Store lookup
// service (no token) or the maker's version service (a token, empty included) whether
// a version newer than the host's own exists. The callback runs once, on the request
// manager's queue: (body, error) when the request failed, (none, none) when there is no
// update or the reply cannot be read, (UpdateResult, none) when there is one.
namespace qavupdate {

void checkForUpdate(QAVCallback callback, const std::optional<QString>& token);

// The request URLs. The application id and the token are percent-encoded, so neither
// can change the URL's path or query.
QUrl appStoreURL(const QString& base, const QString& appId);
QUrl versionServiceURL(const QString& base, const QString& appId, const QString& token);

// Numeric string comparison: runs of decimal digits compare by value, other characters
// by code, from the left; a text that is a prefix of the other is the smaller.
// Negative, zero or positive.
int compareNumeric(const QString& a, const QString& b);

// The decision on a reply: the UpdateResult, or absent for no update and for a reply
// that does not have the expected shape.
std::optional<QJsonObject> updateResult(const QJsonObject& reply, bool versionService,
                                        const QString& currentVersion,
                                        const QString& currentBuild);

}  // namespace qavupdate
