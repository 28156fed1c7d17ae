#pragma once

#include "Plist.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

// The two framings the simulator speaks. usbmux: a header of four little-endian 32-bit
// words (total length, version 1, message type 8 for a plist, tag), then an XML plist.
// lockdownd: a 4-byte big-endian length, then an XML plist.
namespace Framing {

inline constexpr uint32_t kMuxHeaderSize = 16;
inline constexpr uint32_t kMuxVersion = 1;
inline constexpr uint32_t kMuxPlistMessage = 8;
// Larger frames are not a client of ours talking; the connection is dropped.
inline constexpr uint32_t kMaxFrame = 1 << 20;

struct MuxPacket {
    uint32_t tag = 0;
    Plist plist;
};

enum class Take { Incomplete, Frame, Malformed };

QByteArray muxPacket(uint32_t tag, const Plist& plist);
// Takes one packet off the front of `buffer` when it holds a whole one.
Take takeMuxPacket(QByteArray& buffer, MuxPacket& packet);

QByteArray lockdownFrame(const Plist& plist);
Take takeLockdownFrame(QByteArray& buffer, Plist& plist);

}  // namespace Framing
