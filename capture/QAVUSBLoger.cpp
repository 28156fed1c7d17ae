#include "QAVUSBLoger.h"

#include "DeviceConnectionManager.h"
#include "ImobileDeviceAccess.h"
#include "SyslogReader.h"

#include <QPointer>

QAVUSBLoger::QAVUSBLoger(QObject* parent) : QObject(parent) {
    SyslogReader::installPattern();
    SyslogReader::setMinimumLevel(0);
}

QAVUSBLoger::~QAVUSBLoger() = default;

int64_t QAVUSBLoger::level() const { return SyslogReader::minimumLevel(); }

void QAVUSBLoger::setLevel(int64_t level) {
    SyslogReader::setMinimumLevel(static_cast<int32_t>(level));
}

int QAVUSBLoger::start() {
    // Process-wide and never destroyed: the streams run until the process ends.
    static ImobileDeviceAccess* access = nullptr;
    static DeviceConnectionManager* manager = nullptr;
    if (manager) return 0;
    access = new ImobileDeviceAccess;
    access->setStatusHandler([self = QPointer<QAVUSBLoger>(this)](const QString& note) {
        if (self) Q_EMIT self->statusNote(note);
    });
    manager = new DeviceConnectionManager(*access);
    return manager->start();
}

std::any QAVUSBLoger::logInfo(const std::any& /*object*/) { return {}; }
