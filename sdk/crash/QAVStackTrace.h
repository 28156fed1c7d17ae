#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Call stacks as the platform's crash reports write them, one line per frame,
// innermost first: frame number padded to 4 columns, image name padded to 36, "0x" and
// 16 lower-case hex digits of the address, the symbol, " + ", the decimal offset.
// A frame without a symbol names its image, with the offset into the image.
namespace qavstack {

inline constexpr int kMaxFrames = 64;

// Fills `frames` with the current thread's return addresses, starting at the frame
// whose return address is `from` (all frames when it is not found); the count. Allocates
// nothing once warmUp() has run.
int capture(void** frames, int max, const void* from);
// Loads the unwinder ahead of the first capture, which would otherwise allocate.
void warmUp();

QStringList symbolicate(void* const* frames, int count);
QString formatLine(int index, const QString& image, uintptr_t address, const QString& symbol,
                   uintptr_t offset);
// The readable form of a mangled C++ name; the name itself when it is not one.
QString demangle(const char* name);

}  // namespace qavstack
