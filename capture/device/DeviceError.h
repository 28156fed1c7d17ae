#pragma once

#include <QString>

// The errors of the device-access layer. Each back end translates its own codes into
// these, with Unknown for anything it does not know.
enum class DeviceError {
    None = 0,
    NoDevice,         // the muxer does not know the device (any more)
    ConnectFailed,    // no connection to lockdownd or to a service port
    InvalidHostId,    // the device does not know this computer's pairing
    PairingFailed,
    SessionFailed,
    InvalidService,
    ServiceFailed,
    SslFailed,
    Unknown,
};

QString deviceErrorString(DeviceError error);
