#pragma once

#include <array>
#include <cstdint>
#include <optional>

// What one image's ELF header in memory tells about its build.
namespace qavbuild {

using BuildUUID = std::array<uint8_t, 16>;

enum class HeaderWidth { Bits32, Bits64 };

// The header's width, or absent when `header` does not begin with the ELF magic
// (`magic` then holds its first 32-bit word, for the log line).
std::optional<HeaderWidth> headerWidth(const void* header, uint32_t* magic);

// The first 16 bytes of the image's GNU build-id note, read from its program headers
// in memory; absent when it has none or a shorter one.
std::optional<BuildUUID> buildId(const void* header);

// "arm64" for a 64-bit header, "armv7" for a 32-bit one: the report's labels, chosen by
// the header's width alone.
const char* archLabel(HeaderWidth width);

// 32 upper-case hex digits in groups of 8-4-4-4-12.
std::array<char, 37> formatUUID(const BuildUUID& bytes);

}  // namespace qavbuild
