#include "DeviceLibraries.h"

#include "LoadedLibrary.h"

using LoadedLibrary::find;

const DeviceLibraries* DeviceLibraries::instance() {
    const DeviceLibraries& libraries = loaded();
    return libraries.error_.isEmpty() ? &libraries : nullptr;
}

QString DeviceLibraries::loadError() { return loaded().error_; }

const DeviceLibraries& DeviceLibraries::loaded() {
    // Never destroyed: a device worker may still call through it while the process exits.
    static const DeviceLibraries* const libraries = new DeviceLibraries(open());
    return *libraries;
}

DeviceLibraries DeviceLibraries::open() {
    DeviceLibraries libraries;
    // libusbmuxd first: libimobiledevice needs it, by its soname, and then finds it
    // loaded already, from wherever it came.
    const QString usbmuxd = fileOf(kUsbmuxdVariable, PELKO_USBMUXD_SONAME);
    const QString imobiledevice = fileOf(kImobileDeviceVariable, PELKO_IMOBILEDEVICE_SONAME);
    QString reason;
    const QString* failed = &usbmuxd;
    void* handle = LoadedLibrary::open(usbmuxd, &reason);
    if (handle && libraries.resolveUsbmuxd(handle, &reason)) {
        failed = &imobiledevice;
        handle = LoadedLibrary::open(imobiledevice, &reason);
        if (handle) libraries.resolveImobileDevice(handle, &reason);
    }
    // A library that lacks a function stays open too: closing one that libimobiledevice
    // may have bound already would leave it dangling.
    if (reason.isEmpty()) return libraries;
    libraries.error_ = LoadedLibrary::cannotLoad(*failed, reason);
    return libraries;
}

QString DeviceLibraries::fileOf(const char* variable, const char* soname) {
    // An empty name would make the loader hand back the program itself.
    const QString file = qEnvironmentVariable(variable);
    return file.isEmpty() ? QString::fromUtf8(soname) : file;
}

bool DeviceLibraries::resolveUsbmuxd(void* handle, QString* reason) {
    return find(handle, "usbmuxd_read_pair_record", &readPairRecord, reason);
}

bool DeviceLibraries::resolveImobileDevice(void* handle, QString* reason) {
    return find(handle, "idevice_new_with_options", &newDevice, reason) &&
           find(handle, "idevice_free", &freeDevice, reason) &&
           find(handle, "idevice_connect", &connect, reason) &&
           find(handle, "idevice_disconnect", &disconnect, reason) &&
           find(handle, "idevice_connection_get_fd", &connectionFd, reason) &&
           find(handle, "idevice_connection_enable_ssl", &enableSsl, reason) &&
           find(handle, "idevice_connection_receive", &receive, reason) &&
           find(handle, "lockdownd_client_new", &newLockdown, reason) &&
           find(handle, "lockdownd_client_free", &freeLockdown, reason) &&
           find(handle, "lockdownd_get_value", &getValue, reason) &&
           find(handle, "lockdownd_validate_pair", &validatePair, reason) &&
           find(handle, "lockdownd_start_session", &startSession, reason) &&
           find(handle, "lockdownd_stop_session", &stopSession, reason) &&
           find(handle, "lockdownd_start_service", &startService, reason) &&
           find(handle, "lockdownd_service_descriptor_free", &freeServiceDescriptor, reason);
}
