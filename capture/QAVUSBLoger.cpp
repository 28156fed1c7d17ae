#include "QAVUSBLoger.h"

#include "SyslogReader.h"

QAVUSBLoger::QAVUSBLoger(QObject* parent) : QObject(parent) {
    SyslogReader::installPattern();
    SyslogReader::setMinimumLevel(0);
}

QAVUSBLoger::~QAVUSBLoger() = default;

int64_t QAVUSBLoger::level() const { return SyslogReader::minimumLevel(); }

void QAVUSBLoger::setLevel(int64_t level) {
    SyslogReader::setMinimumLevel(static_cast<int32_t>(level));
}
