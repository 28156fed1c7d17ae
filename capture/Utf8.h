#pragma once

#include <cstddef>
#include <string_view>

namespace Utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off
// sequence. Such bytes make no string, as the platform's UTF-8 decoding refuses them.
bool isValid(std::string_view bytes);

// Decodes the valid UTF-8 `bytes` into `out`, which has room for bytes.size() code
// units, and returns the end of what was written. Runs of ASCII go sixteen at a time.
char16_t* decodeValid(std::string_view bytes, char16_t* out);

// The number of UTF-16 code units that the valid UTF-8 `bytes` decode to.
std::size_t utf16Length(std::string_view bytes);

}  // namespace Utf8
