#pragma once

#include <QByteArrayView>

// Checks made before bytes from a file reach libplist, which has no limits of its own:
// deep nesting runs its recursive reader or its tree release off the stack, a binary
// list whose containers share each other unfolds into exponentially many nodes, and a
// record key holding a NUL byte makes it assert when the key is read. Failing either
// check means "not a property list" to the caller.

// A binary property list ("bplist00") whose object table can be walked, without cycles,
// nesting no deeper than kMaxPlistDepth, unfolding into a bounded number of nodes, and
// without NUL bytes in record keys.
bool binaryPlistIsSafe(QByteArrayView bytes);

// An XML property list whose <array> and <dict> elements nest no deeper than
// kMaxPlistDepth.
bool xmlPlistIsSafe(QByteArrayView bytes);
