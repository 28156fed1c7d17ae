// Feeds arbitrary bytes to the reader of Info.plist files, which takes binary, XML and
// old-style property lists: a tree or an error, never a crash.
#include "PlistFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OldStylePlistResult result =
        parsePropertyList(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (result.value.has_value() == !result.error.message.isEmpty()) __builtin_trap();
    return 0;
}
