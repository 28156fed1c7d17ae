// Feeds arbitrary bytes to the old-style property-list parser: it must return a tree or
// an error, never crash, hang or overrun.
#include "OldStylePlist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OldStylePlistResult result =
        parseOldStylePlist(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Exactly one of a value and an error.
    if (result.value.has_value() == !result.error.message.isEmpty()) __builtin_trap();
    return 0;
}
