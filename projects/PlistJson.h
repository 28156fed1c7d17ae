#pragma once

#include <QJsonValue>
#include <QVariant>

// A property-list tree as JSON: records, lists, texts, numbers and booleans as they are,
// data as Base64 text, dates as ISO 8601 text (UTC).
QJsonValue plistToJson(const QVariant& value);
