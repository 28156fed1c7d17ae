// How the libimobiledevice back end turns libusbmuxd's events into handles.

#include "ImobileDeviceAccess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

#include <vector>

namespace {

// libusbmuxd's event codes.
constexpr int kAdd = 1;
constexpr int kRemove = 2;
constexpr int kPaired = 3;

struct Seen {
    DeviceHandle device;
    int32_t message;
};

TEST(ImobileDeviceAccessTest, AHandleStandsForOneUdidOverOneConnectionType) {
    // No muxer answers there; the events are handed in as libusbmuxd's thread posts them.
    QTemporaryDir dir;
    setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + dir.filePath("none")).toLocal8Bit().constData(), 1);
    ImobileDeviceAccess access;
    std::vector<Seen> seen;
    const QString udid = QStringLiteral("00008030-001A35E22E08802E");
    const auto usb = DeviceConnectionType::Usb;
    const auto net = DeviceConnectionType::Network;
    auto subscription = access.subscribe(
        [&](const DeviceNotification& n) { seen.push_back({n.device, n.message}); });
    seen.clear();
    access.dispatch({kAdd, udid, usb});
    access.dispatch({kAdd, udid, net});
    access.dispatch({kPaired, udid, usb});
    access.dispatch({kAdd, udid, usb});     // reported twice: the same handle
    access.dispatch({kRemove, udid, net});
    access.dispatch({kRemove, udid, usb});
    access.dispatch({kRemove, udid, usb});  // not attached: a handle of its own
    access.dispatch({kAdd, udid, usb});     // attached anew: a new handle
    ASSERT_EQ(seen.size(), 8u);
    const DeviceHandle& overUsb = seen[0].device;
    const DeviceHandle& overNet = seen[1].device;
    EXPECT_NE(overUsb, overNet);
    EXPECT_EQ(overNet->connectionType(), net);
    EXPECT_EQ(overUsb->udid(), udid);
    EXPECT_EQ(seen[2].device, overUsb);
    EXPECT_EQ(seen[2].message, kDevicePaired);
    EXPECT_EQ(seen[3].device, overUsb);
    EXPECT_EQ(seen[4].device, overNet);
    EXPECT_EQ(seen[4].message, kDeviceDetached);
    EXPECT_EQ(seen[5].device, overUsb);
    EXPECT_NE(seen[6].device, overUsb);
    EXPECT_NE(seen[7].device, overUsb);
    EXPECT_EQ(seen[7].message, kDeviceAttached);
    subscription.reset();
    unsetenv("USBMUXD_SOCKET_ADDRESS");
}

}  // namespace
