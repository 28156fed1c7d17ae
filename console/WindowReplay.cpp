#include "WindowReplay.h"

namespace {

// Chunks per turn of the event loop: enough to load fast, few enough to keep painting.
constexpr int kChunksPerTurn = 16;

}  // namespace

WindowReplay::WindowReplay(qsizetype chunk, QObject* parent)
    : QObject(parent), buffer_(chunk, Qt::Uninitialized) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &WindowReplay::step);
}

bool WindowReplay::start(const QString& path) {
    if (!reader_.open(path)) return false;
    timer_.start();
    return true;
}

void WindowReplay::step() {
    for (int i = 0; i < kChunksPerTurn; ++i) {
        const qsizetype got = reader_.read(buffer_);
        if (got < 0) {
            timer_.stop();
            syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, {}, &stream_);
            Q_EMIT finished(reader_.error());
            return;
        }
        syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr,
                             QByteArrayView(buffer_.constData(), got), &stream_);
        if (got == 0) {
            timer_.stop();
            Q_EMIT finished(QString());
            return;
        }
        done_ += got;
    }
    if (reader_.size() > 0) {
        const int percent = int(done_ * 100 / reader_.size());
        if (percent != lastPercent_) Q_EMIT progress(lastPercent_ = percent);
    }
}
