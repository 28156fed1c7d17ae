#pragma once

#include "LogInfo.h"
#include "NotificationCenter.h"
#include "QAVUSBLoger.h"
#include "SyslogReader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

// The fields of a record as plain strings, for comparing in tests.
struct Record {
    QString date, device, process, log;
    int64_t level = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.date.toStdString() << " | " << r.device.toStdString() << " | "
              << r.process.toStdString() << " | " << r.level << " | " << r.log.toStdString()
              << "}";
}

// Observes "DeviceLog" for its lifetime and keeps what was posted. Constructs the capture
// object, which installs the pattern and resets the minimum level.
class RecordCollector {
public:
    RecordCollector() {
        handle_ = NotificationCenter::defaultCenter().addObserver(
            deviceLogNotificationName(), nullptr, [this](const Notification& n) {
                const LogInfo* info = n.info<LogInfo>();
                ASSERT_NE(info, nullptr);
                records.push_back({info->date().toString(), info->device().toString(),
                                   info->process().toString(), info->log().toString(),
                                   info->level()});
            });
    }
    ~RecordCollector() { NotificationCenter::defaultCenter().removeObserver(handle_); }

    // Feeds one chunk without stream state, as a stateless socket would.
    void feed(const QByteArray& chunk) {
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, chunk, nullptr);
    }
    void feed(const QByteArray& chunk, SyslogStream& stream) {
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, chunk, &stream);
    }

    QAVUSBLoger logger;
    std::vector<Record> records;

private:
    NotificationCenter::ObserverHandle handle_;
};

// The records of `stream` read in chunks of `chunk` bytes, then its end.
inline std::vector<Record> readInChunks(const QByteArray& stream, qsizetype chunk) {
    RecordCollector collector;
    SyslogStream state;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        collector.feed(stream.mid(at, chunk), state);
    collector.feed(QByteArray(), state);
    return collector.records;
}
