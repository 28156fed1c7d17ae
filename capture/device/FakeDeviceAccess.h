#pragma once

#include "DeviceAccess.h"

#include <QMap>
#include <QStringList>

// A scripted device-access layer for tests of the connection manager. The test attaches
// and detaches devices by hand, says per identifier which step of an attach fails, and
// reads back the calls made, one line each ("connect A", "stopSession A", ...).
// A started service is one end of a socket pair; the test writes the stream into the
// other end (servicePeer). Main thread only; notifications are delivered synchronously.
class FakeDeviceAccess : public DeviceAccess {
public:
    struct Script {
        DeviceError connect = DeviceError::None;
        bool paired = true;
        DeviceError validate = DeviceError::None;
        DeviceError session = DeviceError::None;
        DeviceError service = DeviceError::None;
    };

    FakeDeviceAccess();
    ~FakeDeviceAccess() override;

    void setScript(const QString& udid, Script script) { scripts_[udid] = script; }

    // Posts an attach (or any other kind) of `device`; returns the handle it used.
    DeviceHandle attach(const QString& udid,
                        DeviceConnectionType type = DeviceConnectionType::Usb);
    void notify(const DeviceHandle& device, int32_t message);
    void detach(const DeviceHandle& device) { notify(device, kDeviceDetached); }

    // The writing end of the last service started for `device`, or -1. The test owns
    // nothing: the fake closes it when it is destroyed or the service is started again.
    int servicePeer(const DeviceHandle& device) const;
    // Closes the writing end, which the reader sees as the end of the stream.
    void closeServicePeer(const DeviceHandle& device);

    const QStringList& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    bool subscribed() const { return static_cast<bool>(handler_); }

    std::unique_ptr<DeviceSubscription> subscribe(NotificationHandler handler) override;
    QString copyDeviceIdentifier(const Device& device) override;
    DeviceError connect(Device& device) override;
    bool isPaired(Device& device) override;
    DeviceError validatePairing(Device& device) override;
    DeviceError startSession(Device& device) override;
    DeviceError startService(Device& device, const char* service,
                             std::unique_ptr<ServiceConnection>& stream) override;
    void stopSession(Device& device) override;
    void disconnect(Device& device) override;

private:
    class Subscription;
    class Service;
    void record(const char* call, const Device& device);
    void closePeer(const Device* device);
    Script scriptOf(const Device& device) const { return scripts_.value(device.udid()); }

    NotificationHandler handler_;
    QMap<QString, Script> scripts_;
    QMap<const Device*, int> peers_;
    QStringList calls_;
};
