#pragma once

#include "DeviceAccess.h"
#include "MuxerListener.h"

#include <map>
#include <memory>
#include <utility>

// The device-access layer over libimobiledevice 1.3 and libusbmuxd 2.0.
//
// Device events come from a Listen connection of our own (MuxerListener) on the main
// thread; the device calls go through libimobiledevice on the manager's worker threads.
// The first attach opens the libraries (DeviceLibraries) on the main thread; where they
// cannot be opened that is noted once, and every device's connect fails.
// A handle stands for one (udid, connection type) and is the same object from its
// attach to its detach. The handle table and the subscription are the main thread's.
class ImobileDeviceAccess : public DeviceAccess {
public:
    static constexpr char kLabel[] = "pelko";
    static constexpr const char* kMuxerUnreachableNote = MuxerListener::kUnreachableNote;
    // %1: the library and the dynamic loader's reason.
    static constexpr char kLibrariesNote[] =
        QT_TRANSLATE_NOOP("DeviceAccess", "Devices cannot be read: %1");

    ImobileDeviceAccess();
    ~ImobileDeviceAccess() override;

    std::unique_ptr<DeviceSubscription> subscribe(NotificationHandler handler) override;

    QString copyDeviceIdentifier(const Device& device) override;
    QString copyValue(Device& device, const char* key) override;
    DeviceError connect(Device& device) override;
    bool isPaired(Device& device) override;
    DeviceError validatePairing(Device& device) override;
    DeviceError startSession(Device& device) override;
    DeviceError startService(Device& device, const char* service,
                             std::unique_ptr<ServiceConnection>& stream) override;
    void stopSession(Device& device) override;
    void disconnect(Device& device) override;
    // Ends an SSL handshake that waits on a silent relay. lockdownd's own requests
    // cannot be reached from here; libimobiledevice gives each up after 30 s.
    void interrupt(Device& device) override;
    bool listening() const override { return listener_ && listener_->connected(); }

    using Event = MuxerListener::Event;
    // Turns an event into a notification with the handle of its (udid, type).
    void dispatch(const Event& event);

private:
    class Subscription;

    // Opens the libraries at the first attach, and notes why when they cannot be.
    void noteIfUnloadable();

    NotificationHandler handler_;
    std::map<std::pair<QString, DeviceConnectionType>, DeviceHandle> attached_;
    std::unique_ptr<MuxerListener> listener_;
    bool librariesChecked_ = false;
};
