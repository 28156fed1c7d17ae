#pragma once

#include "DeviceChangeInfo.h"
#include "LogInfo.h"
#include "NotificationCenter.h"
#include "QAVUSBLoger.h"
#include "SyslogReader.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct Change {
    int64_t count = 0;
    int32_t connect = 0;
    QString udid;
    friend bool operator==(const Change&, const Change&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "{count " << c.count << ", connect " << c.connect << ", " << c.udid.toStdString()
              << "}";
}

// Observes "DeviceChange" and "DeviceLog" for its lifetime and keeps what was posted,
// and waits for what a test expects: waitFor runs the main loop until the condition
// holds after a notification (or another event it is told of), or the guard expires.
// Constructs the capture object, which installs the message pattern.
class CaptureRecorder {
public:
    static constexpr int kGuardMs = 20000;

    CaptureRecorder() {
        auto& center = NotificationCenter::defaultCenter();
        changeHandle_ = center.addObserver(
            QString::fromUtf16(kDeviceChangeNotification), nullptr, [this](const Notification& n) {
                if (const auto* info = n.info<DeviceChangeInfo>())
                    changes.push_back({info->count(), info->connect(), info->udid()});
                poke();
            });
        logHandle_ = center.addObserver(
            deviceLogNotificationName(), nullptr, [this](const Notification& n) {
                if (const auto* info = n.info<LogInfo>()) {
                    logs.push_back(info->log().toString());
                    processes.push_back(info->process().toString());
                }
                poke();
            });
    }
    ~CaptureRecorder() {
        NotificationCenter::defaultCenter().removeObserver(changeHandle_);
        NotificationCenter::defaultCenter().removeObserver(logHandle_);
    }

    // Re-checks the condition of a running waitFor; for events other than notifications.
    void poke() {
        if (loop_ && done_()) loop_->quit();
    }

    bool waitFor(std::function<bool()> done, int guardMs = kGuardMs) {
        if (done()) return true;
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(guardMs);
        done_ = done;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
        done_ = nullptr;
        return done();
    }

    QAVUSBLoger logger;
    std::vector<Change> changes;
    std::vector<QString> logs;
    std::vector<QString> processes;

private:
    NotificationCenter::ObserverHandle changeHandle_, logHandle_;
    QEventLoop* loop_ = nullptr;
    std::function<bool()> done_;
};
