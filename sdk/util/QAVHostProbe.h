#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the host probes read from the platform; one implementation per platform
// (QAVHostProbe_linux.cpp reads /sys/class/dmi/id, /etc/machine-id and /proc/meminfo).
// Each read is a plain file or system call; callers cache what must not change.
namespace qavhost {

// The machine's maker ("brand"), or "-" when unreadable.
QString vendor();
// The platform name ("os_type").
QString osType();
// The machine's model ("sub_brand"), or "-" when unreadable.
QString productName();
// The machine's private identifier; absent when the machine has none.
std::optional<QByteArray> machineId();
// Available memory in KiB; absent when it cannot be read.
std::optional<quint64> availableMemoryKiB();
// The hardware address of `interface` as "%02x:..." or one of the failure texts.
QString hardwareAddress(const char* interface);

// Platform-neutral pieces, tested on hand-written input.

// "MemAvailable" of a /proc/meminfo text, in KiB.
std::optional<quint64> parseMemAvailable(const QByteArray& meminfo);
// An identifier of the machine that is stable for one application and reveals nothing
// of the machine id: HMAC-SHA256 keyed by `applicationKey`, its first 16 bytes in the
// upper-case 8-4-4-4-12 form.
QString applicationSpecificId(const QByteArray& machineId, const QByteArray& applicationKey);
// A file's first line without its line end, or "-" when unreadable or empty.
QString firstLineOrDash(const QString& path);

}  // namespace qavhost
