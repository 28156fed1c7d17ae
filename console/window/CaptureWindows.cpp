#include "CaptureWindows.h"

#include "AppDelegate.h"
#include "LogView.h"
#include "MainWindow.h"
#include "WindowFilters.h"
#include "WindowReplay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Shown texts, translated (Language.h).
struct CaptureWindowsText {
    Q_DECLARE_TR_FUNCTIONS(CaptureWindows)
};

QString nameOf(const QString& path) {
    return path == u"-" ? CaptureWindowsText::tr("standard input") : QFileInfo(path).fileName();
}

}  // namespace

namespace CaptureWindows {

QString titleOf(const QString& path) { return CaptureWindowsText::tr("%1 — Pelko").arg(nameOf(path)); }

void replayInto(MainWindow& window, AppDelegate& delegate, const QString& path, qsizetype chunk) {
    const QString name = nameOf(path);
    window.setWindowTitle(titleOf(path));
    auto* replay = new WindowReplay(chunk, [&delegate](const LogInfo& info) { delegate.logMsg(info); }, &window);
    StatusField* status = window.statusField();
    QObject::connect(replay, &WindowReplay::progress, &window, [status, name](int percent) {
        status->setStringValue(QStringLiteral("%1: %2%").arg(name).arg(percent));
    });
    QObject::connect(replay, &WindowReplay::finished, &window, [status, &delegate, replay, name](const QString& error) {
        if (!error.isEmpty()) delegate.logStat(error);
        status->setStringValue(error.isEmpty() ? name : error);
        replay->deleteLater();
    });
    status->setStringValue(CaptureWindowsText::tr("%1: reading…").arg(name));
    if (!replay->start(path)) {
        delegate.logStat(replay->error());
        status->setStringValue(replay->error());
        replay->deleteLater();
    }
}

MainWindow* open(const QString& path, qsizetype chunk) {
    auto* delegate = new AppDelegate;
    auto* window = new MainWindow(delegate);
    delegate->setParent(window);  // goes with the window, after its views
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Top-level windows are not deleted at exit by themselves.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
    // Settings and lists as the live log has them; no observers, no capture, no SDK.
    delegate->readSettings();
    delegate->fillLists();
    new WindowFilters(*window, *delegate);  // owned by the window
    QObject::connect(window, &MainWindow::openCaptureRequested, window,
                     [chunk](const QString& other) { open(other, chunk); });
    window->show();
    replayInto(*window, *delegate, path, chunk);
    return window;
}

}  // namespace CaptureWindows
