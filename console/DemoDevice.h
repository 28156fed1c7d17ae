#pragma once

#include <QProcess>
#include <QString>

#include <memory>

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
    // The exit status of a run whose demo device could not be started.
    static constexpr int kStartFailed = 1;
    // For a run with --demo: starts the device into `device` when `wanted`; false, after
    // writing the reason to standard error, when it cannot be started.
    static bool startIfWanted(bool wanted, std::unique_ptr<DemoDevice>& device);
    QString error() const { return error_; }

    // pelko-devicesim beside the running program, else on PATH; empty when neither.
    static QString simulatorPath();

private:
    QString folder_;
    QProcess process_;
    QString error_;
};
