#pragma once

#include <string>
#include <string_view>

// The relay writes every byte of 0x80 and above in the vis(3) form and a backslash as
// "\134" (older systems "\\"):
//   \M-x   the byte x + 0x80
//   \M^x   the byte (x xor 0x40) + 0x80; "\M^?" is 0xFF
//   \NNN   three octal digits, that byte
// Decoding turns these back into bytes. Escapes of control characters ("\^X", and octal
// escapes of bytes below 0x20 or of 0x7F) stay as they are, so no raw control byte is
// made; so does every other backslash sequence.
namespace VisDecode {

// `text` with its escapes decoded. The result may not be valid UTF-8.
std::string decode(std::string_view text);

}  // namespace VisDecode
