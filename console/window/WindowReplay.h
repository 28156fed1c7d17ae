#pragma once

#include "CaptureReader.h"
#include "SyslogReader.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

class LogInfo;

// Feeds a captured relay stream to the reader without blocking the window: a regular
// file a few chunks per turn of the event loop, a pipe or FIFO one read each time it has
// data. Every record goes to `deliver` alone, not to the live log. Main thread only.
class WindowReplay : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const LogInfo&)>;

    WindowReplay(qsizetype chunk, Deliver deliver, QObject* parent = nullptr);

    // False, with the reason in error(), when the file cannot be opened.
    bool start(const QString& path);
    const QString& error() const { return reader_.error(); }

Q_SIGNALS:
    // Percent read, when the size is known.
    void progress(int percent);
    // The whole stream was read (`error` empty), or reading stopped at `error`.
    void finished(const QString& error);

private:
    void step();
    // Reads one chunk and hands it on; false once the stream has ended.
    bool readChunk();
    void feed(QByteArrayView chunk);
    void finish(const QString& error);

    Deliver deliver_;
    CaptureReader reader_;
    SyslogStream stream_;
    QByteArray buffer_;
    qint64 done_ = 0;
    int lastPercent_ = -1;
    QTimer timer_;
    std::unique_ptr<QSocketNotifier> readable_;
};
