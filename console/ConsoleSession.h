#pragma once

#include "DeviceConnectionManager.h"
#include "FilterStage.h"
#include "KeptLog.h"
#include "LogSink.h"
#include "NotificationCenter.h"
#include "Presentation.h"
#include "SequenceChecker.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DeviceAccess;
class PresentedLineBatch;
class QAVUSBLoger;

// The console's composition root: one launch sequence for the window, the terminal and
// the replays, which differ only in their sinks and options. It owns the presentation
// options (settings and lists), the filter stage, the sinks and the capture object, and
// carries each record and device change through presentation and the filter to every
// sink. Lives on the main thread; every call is made there.
class ConsoleSession : public QObject {
    Q_OBJECT
public:
    // How long live capture waits for a first device before it notes where to look.
    static constexpr int kNoDeviceHintMs = 10000;

    // What a launch may change for one run.
    struct LaunchOptions {
        bool startSdk = true;
        std::optional<bool> showDate;        // overrides "hideDate"
        std::optional<bool> showDeviceName;  // overrides "showDeviceName"
        bool startCapture = true;            // false when a capture file is replayed
        // What records must pass; by default the block list alone.
        LogFilter filter;
        // Makes the device access of the capture; empty: libimobiledevice.
        std::function<std::unique_ptr<DeviceAccess>()> deviceAccess;
        // Taps each device's relay stream (a recording); empty: none.
        DeviceConnectionManager::StreamTap streamTap;
        // The wait before that note, which comes only when the muxer answers.
        int noDeviceHintMs = kNoDeviceHintMs;
    };

    explicit ConsoleSession(QObject* parent = nullptr);
    ~ConsoleSession() override;

    // Takes `sink` into the session; lines presented from now on reach it.
    template <typename Sink>
    Sink& addSink(std::unique_ptr<Sink> sink) {
        Sink& added = *sink;
        sinks_.push_back(std::move(sink));
        return added;
    }

    // The launch sequence, in this order: the SDK, the settings, the lists, the
    // observers of "DeviceLog" and "DeviceChange", then the capture object, started
    // unless a capture file is replayed.
    void launch(const LaunchOptions& options);
    // Its steps, for callers that take them one by one.
    void readSettings();
    void fillLists();
    void observeNotifications();
    void createCapture(std::unique_ptr<DeviceAccess> access, bool start);

    // A record through presentation and the filter to the sinks; `device` is its stream,
    // by default the record's own device field.
    void present(const LogInfo& info, const StreamDevice& device = {});
    // The records that come next, presented and judged ahead: each that arrives in its
    // turn takes the batch's answers instead of being presented. Until the next flush().
    void prepare(const PresentedLineBatch* batch) {
        prepared_ = batch;
        nextPrepared_ = 0;
    }
    // The devices whose records arrived, while they are attached.
    const QList<StreamDevice>& devices() const { return devices_; }
    // A status note to the sinks.
    void note(const QString& text);
    // The status line's new text to the sinks.
    void setStatus(const QString& text);
    // The device change rule: the status line, then the note.
    void applyDeviceChange(bool connect, int32_t count, const QString& udid);
    // The user cleared the log.
    void clear();
    // The end of a batch of input: buffered sinks write out.
    void flush();

    PresentationOptions& options() { return options_; }
    const PresentationOptions& options() const { return options_; }
    FilterStage& filter() { return filter_; }
    const FilterStage& filter() const { return filter_; }
    // A new filter for the lines from now on (over the stage's block list).
    void setFilter(LogFilter filter);
    // Keeps every presented line, so that a sink can be re-fed when the filter changes.
    void setKeepsLines(bool keep);
    // Shows `sink` again what passes the filter now, of the lines kept: `refed` says when
    // it is through. Lines that arrive meanwhile wait, then go to every sink.
    void refeed(LogSink& sink);
    const KeptLog& kept() const { return kept_; }

    QAVUSBLoger* logger() const { return logger_.get(); }
    void setLogger(std::unique_ptr<QAVUSBLoger> logger);

Q_SIGNALS:
    // A note of the capture service about device access, after it reached the sinks.
    void captureNote(const QString& note);
    // Record lines the filter holds back, since it was set.
    void hiddenChanged(qsizetype hidden);
    // A re-feed is through.
    void refed();
    // devices() changed.
    void devicesChanged();

private:
    void deliver(const PresentedLine& line, const StreamDevice& device = {});
    // Whether `info` is the record prepared next; then it went its way.
    bool presentPrepared(const LogInfo& info, const StreamDevice& device);
    void noteDevice(const StreamDevice& device);
    void writeKept(LogSink* only, const LogInfo* record, const QString* note);
    void startCapture();
    void captureNoteArrived(const QString& text);
    void hintIfNoDevice();

    SequenceChecker sequence_;
    PresentationOptions options_;
    FilterStage filter_;
    std::vector<std::unique_ptr<LogSink>> sinks_;
    bool keepsLines_ = false;
    int noDeviceHintMs_ = kNoDeviceHintMs;
    KeptLog kept_;
    const PresentedLineBatch* prepared_ = nullptr;
    std::size_t nextPrepared_ = 0;
    QList<StreamDevice> devices_;
    std::vector<NotificationCenter::ObserverHandle> observers_;
    // Declared last so it goes first: capture stops before what it feeds.
    std::unique_ptr<QAVUSBLoger> logger_;
};
