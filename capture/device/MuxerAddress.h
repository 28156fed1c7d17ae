#pragma once

#include <QString>

// Where libusbmuxd looks for the muxer: USBMUXD_SOCKET_ADDRESS when it is set
// ("UNIX:/absolute/path" or "host:port"), else the system socket.
namespace MuxerAddress {

inline constexpr char kVariable[] = "USBMUXD_SOCKET_ADDRESS";
inline constexpr char kSystemSocket[] = "/var/run/usbmuxd";

// True when the variable names an address of its own.
bool isOverridden();
// The address in the variable's form, for messages.
QString current();
// Whether something accepts connections there now. Opens and closes one connection.
bool isReachable();

}  // namespace MuxerAddress
