// The application shell of the delegate: launch, reopen, terminate and About.
#include "AppDelegate.h"

#include "QAVUSBLoger.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QUrl>
#include <QUrlQuery>

// The window's content goes white; its menus, bars and status line keep the desktop's
// palette, which may be dark.
void AppDelegate::awakeFromNib() {
    if (!window_) return;
    QWidget* content = window_->centralWidget() ? window_->centralWidget() : window_.data();
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    content->setAutoFillBackground(true);
}

void AppDelegate::applicationDidFinishLaunching(const LaunchOptions& options) {
    // A note about device access itself (no muxer, say) goes into the log; the status
    // line, empty until the first device change, then says no device is there yet.
    connect(&session_, &ConsoleSession::captureNote, this, [this] {
        if (statView() && statView()->stringValue().isEmpty())
            session_.setStatus(waitingForDeviceText());
    });
    session_.launch(options);
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    return true;
}

void AppDelegate::applicationWillTerminate() {
    // The observers are registered under their own handles and stay until the delegate
    // goes; only the capture object is dropped here.
    setLogger(nullptr);
}

QUrl AppDelegate::aboutUrl() {
    QUrl url(QStringLiteral(PELKO_PRODUCT_URL));
    url.setQuery(QStringLiteral("utm_source=mac_pelko"));
    return url;
}

void AppDelegate::openAbout(QObject* /*sender*/) {
    const QUrl url = aboutUrl();
    if (urlOpener_) urlOpener_(url);
    else QDesktopServices::openUrl(url);
}
