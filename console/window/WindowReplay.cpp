#include "WindowReplay.h"

#include "LogInfo.h"

namespace {

// Chunks per turn of the event loop: enough to load fast, few enough to keep painting.
constexpr int kChunksPerTurn = 16;

}  // namespace

WindowReplay::WindowReplay(qsizetype chunk, Deliver deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), buffer_(chunk, Qt::Uninitialized) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &WindowReplay::step);
}

bool WindowReplay::start(const QString& path) {
    if (!reader_.open(path)) return false;
    if (reader_.size() >= 0) {
        timer_.start();
    } else {
        readable_ = std::make_unique<QSocketNotifier>(reader_.descriptor(), QSocketNotifier::Read);
        connect(readable_.get(), &QSocketNotifier::activated, this, [this] { readChunk(); });
    }
    return true;
}

void WindowReplay::step() {
    for (int i = 0; i < kChunksPerTurn; ++i)
        if (!readChunk()) return;
    const int percent = reader_.size() > 0 ? int(done_ * 100 / reader_.size()) : 100;
    if (percent != lastPercent_) Q_EMIT progress(lastPercent_ = percent);
}

bool WindowReplay::readChunk() {
    const qsizetype got = reader_.read(buffer_);
    if (got < 0) {
        finish(reader_.error());
        return false;
    }
    if (got == 0) {
        finish(QString());
        return false;
    }
    feed(QByteArrayView(buffer_.constData(), got));
    done_ += got;
    return true;
}

// The records of this stream go only where `deliver_` says, while it is read.
void WindowReplay::feed(QByteArrayView chunk) {
    SyslogReader::setRecordSink([this](LogInfo&& info) { deliver_(info); });
    syslog_data_callback(nullptr, SocketCallbackType::Data, nullptr, chunk, &stream_);
    SyslogReader::setRecordSink({});
}

void WindowReplay::finish(const QString& error) {
    timer_.stop();
    readable_.reset();
    feed({});  // what waits for a NUL is the last message
    Q_EMIT finished(error);
}
