#pragma once

#include "QAVError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace sdktest {

// Sends everything written to standard output (file descriptor 1) to a temporary file
// until finish(), which restores it and returns what was written.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    QByteArray finish();

private:
    int saved_ = -1;
    int file_ = -1;
};

// Turns QAV_LOG on (empty value) or off for its lifetime.
class LogSwitch {
public:
    explicit LogSwitch(bool on);
    ~LogSwitch();

private:
    std::optional<QByteArray> previous_;
};

// One callback's outcome, waited for with a deadline.
class CallbackProbe {
public:
    QAVCallback callback();
    // True once the callback has run; false when it did not within `timeout`.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int calls() const;
    QAVValue result() const;
    std::optional<QAVError> error() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable done_;
    int calls_ = 0;
    QAVValue result_;
    std::optional<QAVError> error_;
};

// Empties the SDK's requests folder (creating it when missing).
void clearRequestsFolder();
// Entry names of the requests folder, sorted.
QStringList requestsFolderEntries();

}  // namespace sdktest
