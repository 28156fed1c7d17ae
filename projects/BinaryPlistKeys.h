#pragma once

#include <QByteArrayView>

// True when a binary property list ("bplist00") has a record key holding a NUL byte, or
// when its object table cannot be walked. libplist accepts such keys but then asserts
// when asked for them, which would end the process; callers treat these files as not a
// property list.
bool binaryPlistHasUnsafeKeys(QByteArrayView bytes);
