#pragma once

#include <QObject>
#include <QString>

#include <any>
#include <cstdint>

// The capture object. Constructing it is the system's `init`: it installs the message
// pattern for the whole process, replacing any earlier one, and puts the minimum level
// back to 0. Lives on the main thread.
class QAVUSBLoger : public QObject {
    Q_OBJECT
public:
    explicit QAVUSBLoger(QObject* parent = nullptr);
    ~QAVUSBLoger() override;

    // The process-wide minimum level: stored in 32 bits, read back sign-extended.
    int64_t level() const;
    void setLevel(int64_t level);

    // Starts the process-wide device connection manager over libimobiledevice: devices
    // attached now and later start streaming into syslog_data_callback. Returns 0.
    // Once per process, on the main thread; later calls do nothing. The manager, its
    // subscription and its streams outlive this object.
    int start();

    // The system's `logInfo:`: takes one object and always returns none.
    static std::any logInfo(const std::any& object);

Q_SIGNALS:
    // A note for the user about device access itself, such as a muxer that cannot be
    // reached. Devices are announced by "DeviceChange", not here.
    void statusNote(const QString& note);
};
