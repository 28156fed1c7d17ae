#pragma once

#include "CaptureReader.h"
#include "SyslogReader.h"

#include <QObject>
#include <QTimer>

// Feeds a captured relay stream to the reader a chunk per turn of the event loop, so the
// window stays responsive and shows its progress while a long capture loads.
// Main thread only.
class WindowReplay : public QObject {
    Q_OBJECT
public:
    WindowReplay(qsizetype chunk, QObject* parent = nullptr);

    // False, with the reason in error(), when the file cannot be opened.
    bool start(const QString& path);
    const QString& error() const { return reader_.error(); }

Q_SIGNALS:
    // Percent read, when the size is known; -1 otherwise.
    void progress(int percent);
    // The whole stream was read (`error` empty), or reading stopped at `error`.
    void finished(const QString& error);

private:
    void step();

    CaptureReader reader_;
    SyslogStream stream_;
    QByteArray buffer_;
    qint64 done_ = 0;
    int lastPercent_ = -1;
    QTimer timer_;
};
