#pragma once

#include <QVariant>

// The platform's boolean conversion of a property-list value (`boolValue`): a boolean as
// it is, a number when it is not zero, and a text that starts, after blanks, an optional
// sign and zeros, with Y, y, T, t or a digit 1 to 9. Anything else, absent included, is
// false.
bool boolValue(const QVariant& value);
