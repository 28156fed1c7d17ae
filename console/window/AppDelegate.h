#pragma once

#include "ConsoleSession.h"
#include "LogInfo.h"
#include "RelayRecorder.h"
#include "StatusField.h"
#include "TextStoreSink.h"
#include "TextView.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAVUSBLoger;
class QUrl;

// The console's delegate in the window: its session, with the window's text store as
// the sink, and the shell's answers to launch, reopen, terminate and About. The
// presentation rules' operations are calls into the session. Lives on the main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Appends the segments of one record, or nothing.
    void logMsg(const LogInfo& info) { session_.present(info); }
    // Appends `text` as one status note.
    void logStat(const QString& text) { session_.note(text); }
    // Clears the log but for its last character. `sender` is ignored.
    void cleanLog(QObject* /*sender*/ = nullptr) { session_.clear(); }
    // The status line while no device streams.
    static QString waitingForDeviceText() { return Presentation::waitingForDeviceText(); }
    // The device change rule: sets the status line and notes the change.
    void applyDeviceChange(bool connect, int32_t count, const QString& udid) {
        session_.applyDeviceChange(connect, count, udid);
    }

    // Reads "hideDate" and "showDeviceName" from the user's settings.
    void readSettings() { session_.readSettings(); }
    // Fills the highlight and block lists.
    void fillLists() { session_.fillLists(); }
    // Observes "DeviceLog" and "DeviceChange" on the main queue and presents each. The
    // observers go with the delegate, so none outlives it.
    void observeNotifications() { session_.observeNotifications(); }

    using LaunchOptions = ConsoleSession::LaunchOptions;

    // The window design has been loaded: the window's background becomes white.
    void awakeFromNib();
    // The launch sequence of the session, with the window's sink.
    void applicationDidFinishLaunching(const LaunchOptions& options);
    // The running application is opened again: the window comes to the front.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();
    // Opens the product's page in the user's browser.
    void openAbout(QObject* sender = nullptr);
    // The product's page with the query of the About action.
    static QUrl aboutUrl();
    // How web addresses are opened; the default browser unless a test replaces it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

    // File > Save Log As…: the shown text, as UTF-8 plain text, into `path`. False, with
    // the reason noted in the log, when it cannot be written.
    bool saveLog(const QString& path);
    // File > Record Capture…: from now on each device's relay bytes, those streaming
    // already included, go into `folder` as capture files. False, with the reason
    // noted, when the folder cannot take them.
    bool startRecording(const QString& folder);
    // Ends the recording; its files are complete.
    void stopRecording();
    bool isRecording() const { return recorder_ != nullptr; }

    ConsoleSession& session() { return session_; }
    // The window's sink: the log view's text store and the status field.
    TextStoreSink& sink() { return sink_; }
    QMainWindow* window() const { return window_; }
    void setWindow(QMainWindow* window) { window_ = window; }
    StatusField* statView() const { return sink_.statView(); }
    void setStatView(StatusField* view) { sink_.setStatView(view); }
    TextView* logView() const { return sink_.logView(); }
    void setLogView(TextView* view) { sink_.setLogView(view); }
    bool showDeviceName() const { return session_.options().showDeviceName; }
    void setShowDeviceName(bool show) { session_.options().showDeviceName = show; }
    bool showDate() const { return session_.options().showDate; }
    void setShowDate(bool show) { session_.options().showDate = show; }
    // The block list is the filter stage's, so that a filter can show its lines again.
    const QStringList& blockProcesses() const { return session_.filter().blockedProcesses(); }
    void setBlockProcesses(QStringList names) { session_.filter().setBlockedProcesses(names); }
    const QStringList& lightProcesses() const { return session_.options().lightProcesses(); }
    void setLightProcesses(QStringList names) {
        session_.options().setLightProcesses(std::move(names));
    }
    QAVUSBLoger* logger() const { return session_.logger(); }
    void setLogger(std::unique_ptr<QAVUSBLoger> logger);

private:
    QPointer<QMainWindow> window_;  // weak
    UrlOpener urlOpener_;
    ConsoleSession session_;
    TextStoreSink& sink_;  // owned by the session
    // Goes before the session; a tap left in a stream then writes on but reports nothing.
    std::unique_ptr<RelayRecorder> recorder_;
};
