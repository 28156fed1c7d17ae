#include "WindowConsole.h"

#include "AppDelegate.h"
#include "CaptureWindows.h"
#include "DemoDevice.h"
#include "LogView.h"
#include "MainWindow.h"
#include "QuitOnSignal.h"
#include "SingleInstance.h"
#include "WindowFilters.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

int runWindowConsole(const ConsoleOptions& options) {
    const bool live = !options.replayFile;
    // A demo runs against its own simulated device, so it is an instance of its own.
    SingleInstance instance(QLatin1String(options.demo ? SingleInstance::kDemo : SingleInstance::kConsole));
    if (live && instance.askRunningToReopen()) return 0;
    // A capture goes to a running console's window; without one it is shown here.
    if (!live && *options.replayFile != u"-" &&
        instance.askRunning(SingleInstance::replayRequest(QFileInfo(*options.replayFile).absoluteFilePath()),
                            false))
        return 0;

    std::unique_ptr<DemoDevice> demo;
    if (!DemoDevice::startIfWanted(options.demo, demo)) return DemoDevice::kStartFailed;

    AppDelegate delegate;
    MainWindow window(&delegate);
    window.show();
    if (live) {
        instance.listen();
        QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                         [&delegate] { delegate.applicationShouldHandleReopen(true); });
        QObject::connect(&instance, &SingleInstance::replayRequested, &window,
                         [&options](const QString& path) { CaptureWindows::open(path, options.chunk); });
    }

    AppDelegate::LaunchOptions launch;
    launch.showDate = options.showDate;
    launch.showDeviceName = options.showDeviceName;
    launch.startCapture = live;
    delegate.applicationDidFinishLaunching(launch);
    WindowFilters filters(window, delegate);

    QObject::connect(&window, &MainWindow::openCaptureRequested, &window,
                     [&options](const QString& path) { CaptureWindows::open(path, options.chunk); });
    if (options.replayFile) CaptureWindows::replayInto(window, delegate, *options.replayFile, options.chunk);

    QuitOnSignal quitOnSignal;
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
