#include "DemoDevice.h"

#include "WindowProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Shown texts, translated (Language.h).
struct DemoDeviceText {
    Q_DECLARE_TR_FUNCTIONS(DemoDevice)
};
const QString kSimulator = QStringLiteral("pelko-devicesim");
}

DemoDevice::DemoDevice() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DemoDevice::~DemoDevice() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();  // it runs with --exit-on-eof
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

QString DemoDevice::simulatorPath() {
    const QString beside = QDir(WindowProgram::consoleFolder()).filePath(kSimulator);
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(kSimulator);
}

bool DemoDevice::startIfWanted(bool wanted, std::unique_ptr<DemoDevice>& device) {
    if (!wanted) return true;
    device = std::make_unique<DemoDevice>();
    if (device->start()) return true;
    std::fprintf(stderr, "pelko: %s\n", qUtf8Printable(device->error()));
    device.reset();
    return false;
}

bool DemoDevice::start() {
    const QString program = simulatorPath();
    if (program.isEmpty()) {
        error_ = DemoDeviceText::tr("pelko-devicesim was not found beside pelko or on PATH");
        return false;
    }
    // A private folder of our own for the socket (mkdtemp makes it mode 0700).
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/pelko-demo-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = DemoDeviceText::tr("cannot make a folder for the demo socket");
        return false;
    }
    folder_ = QString::fromLocal8Bit(pattern);
    const QString socket = folder_ + QStringLiteral("/usbmuxd");

    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QByteArray out;
    bool ready = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const auto readyConnection =
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, [&] {
            out += process_.readAllStandardOutput();
            if (out.startsWith("ready\n") || out.contains("\nready\n")) {
                ready = true;
                loop.quit();
            }
        });
    process_.start(program, {QStringLiteral("--demo"), QStringLiteral("--exit-on-eof"),
                             QStringLiteral("--socket"), socket});
    guard.start(kStartTimeoutMs);
    loop.exec();
    QObject::disconnect(readyConnection);
    if (!ready) {
        error_ = DemoDeviceText::tr("pelko-devicesim did not start: %1").arg(process_.errorString());
        return false;
    }
    // The simulator's request log is of no interest here; drain it.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { process_.readAllStandardOutput(); });
    setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socket).toLocal8Bit().constData(), 1);
    return true;
}
