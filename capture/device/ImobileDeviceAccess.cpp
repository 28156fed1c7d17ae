#include "ImobileDeviceAccess.h"

#include "DeviceLibraries.h"
#include "MainQueue.h"
#include "SigpipeGuard.h"

#include <QCoreApplication>
#include <QMutex>

#include <plist/plist.h>

#include <cstdlib>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {

// The libraries, where something they made (a device, a connection) shows they loaded.
const DeviceLibraries& loaded() { return *DeviceLibraries::instance(); }

DeviceError fromLockdown(lockdownd_error_t error) {
    switch (error) {
    case LOCKDOWN_E_SUCCESS: return DeviceError::None;
    case LOCKDOWN_E_MUX_ERROR: return DeviceError::ConnectFailed;
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_MISSING_HOST_ID: return DeviceError::InvalidHostId;
    case LOCKDOWN_E_PAIRING_FAILED:
    case LOCKDOWN_E_INVALID_PAIR_RECORD:
    case LOCKDOWN_E_MISSING_PAIR_RECORD: return DeviceError::PairingFailed;
    case LOCKDOWN_E_INVALID_SERVICE:
    case LOCKDOWN_E_MISSING_SERVICE: return DeviceError::InvalidService;
    case LOCKDOWN_E_SERVICE_PROHIBITED:
    case LOCKDOWN_E_SERVICE_LIMIT: return DeviceError::ServiceFailed;
    case LOCKDOWN_E_NO_RUNNING_SESSION:
    case LOCKDOWN_E_SESSION_INACTIVE:
    case LOCKDOWN_E_INVALID_SESSION_ID: return DeviceError::SessionFailed;
    case LOCKDOWN_E_SSL_ERROR: return DeviceError::SslFailed;
    default: return DeviceError::Unknown;
    }
}

// The per-device state of one handle: the lockdown connection and its session.
class ImobileDevice : public Device {
public:
    using Device::Device;
    ~ImobileDevice() override { close(); }

    void close() {
        const SigpipeGuard guard;
        endSession();
        if (lockdown) loaded().freeLockdown(lockdown);
        if (idevice) loaded().freeDevice(idevice);
        lockdown = nullptr;
        idevice = nullptr;
    }
    void endSession() {
        if (lockdown && sessionId) loaded().stopSession(lockdown, sessionId);
        std::free(sessionId);
        sessionId = nullptr;
    }

    // Marks `fd` as the one a blocking call of the worker waits on, or -1 for none.
    void setBlockingFd(int fd) {
        QMutexLocker lock(&blockingMutex);
        blockingFd = fd;
    }
    // Wakes the call that waits on the marked descriptor; it fails.
    void interrupt() {
        QMutexLocker lock(&blockingMutex);
        if (blockingFd >= 0) ::shutdown(blockingFd, SHUT_RDWR);
    }

    // The worker's, one call at a time.
    idevice_t idevice = nullptr;
    lockdownd_client_t lockdown = nullptr;
    char* sessionId = nullptr;
    QByteArray hostId;  // from the pair record that usbmuxd holds

private:
    // The descriptor stays open while it is marked, so a shutdown from the main
    // thread never reaches a descriptor reused since.
    QMutex blockingMutex;
    int blockingFd = -1;  // guarded by blockingMutex
};

ImobileDevice& state(Device& device) { return static_cast<ImobileDevice&>(device); }

// A started service: its connection, closed with it.
class ImobileServiceConnection : public ServiceConnection {
public:
    ImobileServiceConnection(idevice_connection_t connection, bool ssl)
        : connection_(connection), ssl_(ssl) {
        if (loaded().connectionFd(connection_, &fd_) != IDEVICE_E_SUCCESS) fd_ = -1;
    }
    ~ImobileServiceConnection() override {
        const SigpipeGuard guard;
        loaded().disconnect(connection_);
    }

    int nativeDescriptor() const override { return fd_; }
    bool sslEnabled() const override { return ssl_; }
    ReceiveStatus receive(char* data, uint32_t size, uint32_t* received,
                          unsigned timeoutMs) override {
        *received = 0;
        // With SSL, libimobiledevice's receive with a timeout waits to fill the whole
        // buffer and drops what it read when the time is up. So wait for the socket
        // here and take one record with a plain receive, which returns what it got.
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
        if (ready == 0 || (ready < 0 && errno == EINTR)) return ReceiveStatus::Timeout;
        if (ready < 0) return ReceiveStatus::Closed;
        const idevice_error_t e = loaded().receive(connection_, data, size, received);
        return e == IDEVICE_E_SUCCESS && *received > 0 ? ReceiveStatus::Data : ReceiveStatus::Closed;
    }
    void interrupt() override {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }

private:
    idevice_connection_t connection_;
    const bool ssl_;
    int fd_ = -1;
};

QByteArray hostIdOfPairRecord(const char* data, uint32_t size) {
    plist_t record = nullptr;
    plist_from_memory(data, size, &record);
    QByteArray hostId;
    if (record && plist_get_node_type(record) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(record, "HostID");
        char* value = nullptr;
        if (node && plist_get_node_type(node) == PLIST_STRING) plist_get_string_val(node, &value);
        if (value) hostId = value;
        std::free(value);
    }
    if (record) plist_free(record);
    return hostId;
}

}  // namespace

class ImobileDeviceAccess::Subscription : public DeviceSubscription {
public:
    explicit Subscription(ImobileDeviceAccess& access) : access_(access) {}
    ~Subscription() override { access_.listener_.reset(); }

private:
    ImobileDeviceAccess& access_;
};

ImobileDeviceAccess::ImobileDeviceAccess() = default;

ImobileDeviceAccess::~ImobileDeviceAccess() = default;

std::unique_ptr<DeviceSubscription> ImobileDeviceAccess::subscribe(NotificationHandler handler) {
    Q_ASSERT(MainQueue::isMainThread());
    handler_ = std::move(handler);
    listener_ = std::make_unique<MuxerListener>(
        [this](const MuxerListener::Event& event) { dispatch(event); },
        [this](const QString& text) { note(text); });
    listener_->start();
    return std::make_unique<Subscription>(*this);
}

void ImobileDeviceAccess::dispatch(const Event& event) {
    const auto key = std::make_pair(event.udid, event.connection);
    DeviceHandle device;
    int32_t message = 0;
    switch (event.kind) {
    case MuxerListener::kAttached: {
        noteIfUnloadable();
        DeviceHandle& slot = attached_[key];
        if (!slot) slot = std::make_shared<ImobileDevice>(event.udid, event.connection);
        device = slot;
        message = kDeviceAttached;
        break;
    }
    case MuxerListener::kDetached: {
        const auto it = attached_.find(key);
        if (it == attached_.end()) {
            device = std::make_shared<ImobileDevice>(event.udid, event.connection);
        } else {
            device = std::move(it->second);
            attached_.erase(it);
        }
        message = kDeviceDetached;
        break;
    }
    case MuxerListener::kPaired: {
        const auto it = attached_.find(key);
        if (it == attached_.end()) return;
        device = it->second;
        message = kDevicePaired;
        break;
    }
    default: return;
    }
    if (handler_) handler_(DeviceNotification{device, message});
}

void ImobileDeviceAccess::noteIfUnloadable() {
    if (librariesChecked_) return;
    librariesChecked_ = true;
    if (!DeviceLibraries::instance())
        note(QCoreApplication::translate("DeviceAccess", kLibrariesNote)
                 .arg(DeviceLibraries::loadError()));
}

QString ImobileDeviceAccess::copyDeviceIdentifier(const Device& device) { return device.udid(); }

QString ImobileDeviceAccess::copyValue(Device& device, const char* key) {
    ImobileDevice& d = state(device);
    plist_t node = nullptr;
    if (!d.lockdown || loaded().getValue(d.lockdown, nullptr, key, &node) != LOCKDOWN_E_SUCCESS) {
        if (node) plist_free(node);
        return {};
    }
    QString value;
    if (plist_get_node_type(node) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        value = QString::fromUtf8(text);
        std::free(text);
    }
    plist_free(node);
    return value;
}

DeviceError ImobileDeviceAccess::connect(Device& device) {
    ImobileDevice& d = state(device);
    d.close();
    const QByteArray udid = d.udid().toUtf8();
    const DeviceLibraries* libraries = DeviceLibraries::instance();
    if (!libraries) return DeviceError::ConnectFailed;  // noted at the attach
    const auto lookup = d.connectionType() == DeviceConnectionType::Network
                            ? IDEVICE_LOOKUP_NETWORK
                            : IDEVICE_LOOKUP_USBMUX;
    if (libraries->newDevice(&d.idevice, udid.constData(), lookup) != IDEVICE_E_SUCCESS) {
        d.idevice = nullptr;
        return DeviceError::NoDevice;
    }
    // Without the handshake: the handshake pairs an unpaired device, which puts the
    // Trust dialog on its screen.
    const lockdownd_error_t e = loaded().newLockdown(d.idevice, &d.lockdown, kLabel);
    if (e != LOCKDOWN_E_SUCCESS) {
        d.lockdown = nullptr;
        return e == LOCKDOWN_E_MUX_ERROR ? DeviceError::ConnectFailed : fromLockdown(e);
    }
    return DeviceError::None;
}

bool ImobileDeviceAccess::isPaired(Device& device) {
    ImobileDevice& d = state(device);
    char* data = nullptr;
    uint32_t size = 0;
    const QByteArray udid = d.udid().toUtf8();
    const DeviceLibraries* libraries = DeviceLibraries::instance();
    const bool paired = libraries && libraries->readPairRecord(udid.constData(), &data, &size) == 0;
    d.hostId = paired ? hostIdOfPairRecord(data, size) : QByteArray();
    std::free(data);
    return paired;
}

DeviceError ImobileDeviceAccess::validatePairing(Device& device) {
    ImobileDevice& d = state(device);
    if (!d.lockdown) return DeviceError::ConnectFailed;
    return fromLockdown(loaded().validatePair(d.lockdown, nullptr));
}

DeviceError ImobileDeviceAccess::startSession(Device& device) {
    ImobileDevice& d = state(device);
    if (!d.lockdown) return DeviceError::ConnectFailed;
    // 1.3.0 does not read the host id from the pair record when given none.
    if (d.hostId.isEmpty()) return DeviceError::InvalidHostId;
    d.endSession();
    int ssl = 0;
    return fromLockdown(
        loaded().startSession(d.lockdown, d.hostId.constData(), &d.sessionId, &ssl));
}

DeviceError ImobileDeviceAccess::startService(Device& device, const char* service,
                                              std::unique_ptr<ServiceConnection>& stream) {
    ImobileDevice& d = state(device);
    if (!d.lockdown) return DeviceError::ConnectFailed;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t e = loaded().startService(d.lockdown, service, &descriptor);
    if (e != LOCKDOWN_E_SUCCESS || !descriptor) {
        if (descriptor) loaded().freeServiceDescriptor(descriptor);
        return e == LOCKDOWN_E_SUCCESS ? DeviceError::ServiceFailed : fromLockdown(e);
    }
    const uint16_t port = descriptor->port;
    const bool ssl = descriptor->ssl_enabled != 0;
    loaded().freeServiceDescriptor(descriptor);

    idevice_connection_t connection = nullptr;
    if (loaded().connect(d.idevice, port, &connection) != IDEVICE_E_SUCCESS)
        return DeviceError::ConnectFailed;
    if (ssl) {
        // A relay that asks for SSL and then stays silent would hold the handshake for
        // ever; interrupt() ends it through the descriptor.
        int fd = -1;
        if (loaded().connectionFd(connection, &fd) == IDEVICE_E_SUCCESS) d.setBlockingFd(fd);
        const idevice_error_t e = loaded().enableSsl(connection);
        d.setBlockingFd(-1);
        if (e != IDEVICE_E_SUCCESS) {
            loaded().disconnect(connection);
            return DeviceError::SslFailed;
        }
    }
    stream = std::make_unique<ImobileServiceConnection>(connection, ssl);
    return DeviceError::None;
}

void ImobileDeviceAccess::stopSession(Device& device) { state(device).endSession(); }

void ImobileDeviceAccess::disconnect(Device& device) { state(device).close(); }

void ImobileDeviceAccess::interrupt(Device& device) { state(device).interrupt(); }
