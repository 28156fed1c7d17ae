#pragma once

#include <QString>

#include <cstdint>

// The notification posted for each attach of a device that starts streaming and each
// detach of a streaming device; its user info is a DeviceChangeInfo.
inline constexpr char16_t kDeviceChangeNotification[] = u"DeviceChange";

// The record keys, in the order a record is built.
inline constexpr const char* kDeviceChangeInfoKeys[] = {"count", "connect", "udid"};

// One device change. Immutable.
class DeviceChangeInfo {
public:
    DeviceChangeInfo(int64_t count, int32_t connect, QString udid)
        : count_(count), connect_(connect), udid_(std::move(udid)) {}

    // The number of devices streaming after the change.
    int64_t count() const { return count_; }
    // 1 for an attach, 0 for a detach.
    int32_t connect() const { return connect_; }
    const QString& udid() const { return udid_; }

private:
    int64_t count_;
    int32_t connect_;
    QString udid_;
};
