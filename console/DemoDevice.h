#pragma once

#include <QProcess>
#include <QString>

// The simulated device of the demo mode: pelko-devicesim with its built-in scenario (a
// device that attaches and streams a few minutes of realistic log) on a socket in a
// temporary folder, and USBMUXD_SOCKET_ADDRESS pointing this process at it, so that
// the capture started afterwards finds it. The window's demo mode calls start() the
// same way before it starts capture. Main thread only; the simulator ends with the
// object, or with this process.
class DemoDevice {
public:
    static constexpr int kStartTimeoutMs = 10000;

    DemoDevice();
    ~DemoDevice();

    // False, with the reason in error(), when the simulator cannot be started.
    bool start();
    QString error() const { return error_; }

    // pelko-devicesim beside the running program, else on PATH; empty when neither.
    static QString simulatorPath();

private:
    QString folder_;
    QProcess process_;
    QString error_;
};
