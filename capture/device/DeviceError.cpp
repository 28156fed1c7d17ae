#include "DeviceError.h"

QString deviceErrorString(DeviceError error) {
    switch (error) {
    case DeviceError::None: return QStringLiteral("no error");
    case DeviceError::NoDevice: return QStringLiteral("no such device");
    case DeviceError::ConnectFailed: return QStringLiteral("connection failed");
    case DeviceError::InvalidHostId: return QStringLiteral("invalid host id");
    case DeviceError::PairingFailed: return QStringLiteral("pairing failed");
    case DeviceError::SessionFailed: return QStringLiteral("session failed");
    case DeviceError::InvalidService: return QStringLiteral("invalid service");
    case DeviceError::ServiceFailed: return QStringLiteral("service start failed");
    case DeviceError::SslFailed: return QStringLiteral("SSL failed");
    case DeviceError::Unknown: break;
    }
    return QStringLiteral("unknown error");
}
