#pragma once

#include <QString>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

// libimobiledevice and libusbmuxd, opened with dlopen when a device first needs them
// instead of linked: a start that reads no device (a replay, --help, --version, a
// window without a device) loads neither, nor OpenSSL under them. Only the functions
// the device access calls are resolved. The libraries are never closed: a device
// worker may still be inside one while the process ends.
// Thread safety: any thread; they are opened once, under a one-time guard, and the
// resolved functions are read-only after that.
class DeviceLibraries {
public:
    // Override the file each library is opened from: a name the dynamic loader looks up,
    // or a path. Unset or empty: the soname of the library the build was made with.
    static constexpr char kImobileDeviceVariable[] = "PELKO_IMOBILEDEVICE_LIBRARY";
    static constexpr char kUsbmuxdVariable[] = "PELKO_USBMUXD_LIBRARY";

    // The libraries, opened by the first call; nullptr when one cannot be opened or
    // lacks a function (loadError() says why).
    static const DeviceLibraries* instance();
    // Why instance() is nullptr: the file name and the dynamic loader's reason.
    static QString loadError();

    // libimobiledevice.
    decltype(&idevice_new_with_options) newDevice = nullptr;
    decltype(&idevice_free) freeDevice = nullptr;
    decltype(&idevice_connect) connect = nullptr;
    decltype(&idevice_disconnect) disconnect = nullptr;
    decltype(&idevice_connection_get_fd) connectionFd = nullptr;
    decltype(&idevice_connection_enable_ssl) enableSsl = nullptr;
    decltype(&idevice_connection_receive) receive = nullptr;
    decltype(&lockdownd_client_new) newLockdown = nullptr;
    decltype(&lockdownd_client_free) freeLockdown = nullptr;
    decltype(&lockdownd_get_value) getValue = nullptr;
    decltype(&lockdownd_validate_pair) validatePair = nullptr;
    decltype(&lockdownd_start_session) startSession = nullptr;
    decltype(&lockdownd_stop_session) stopSession = nullptr;
    decltype(&lockdownd_start_service) startService = nullptr;
    decltype(&lockdownd_service_descriptor_free) freeServiceDescriptor = nullptr;
    // libusbmuxd.
    decltype(&usbmuxd_read_pair_record) readPairRecord = nullptr;

private:
    DeviceLibraries() = default;
    static const DeviceLibraries& loaded();
    // Opens both and resolves; error_ is set when that fails.
    static DeviceLibraries open();
    // The file `variable` names, or `soname` where it names none.
    static QString fileOf(const char* variable, const char* soname);
    // Resolve every function of one library; false with `reason` set when one is missing.
    bool resolveUsbmuxd(void* handle, QString* reason);
    bool resolveImobileDevice(void* handle, QString* reason);

    QString error_;
};
