#include "TerminalSink.h"

#include "PresentedLineBatch.h"
#include "Presentation.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Past this much, the buffer goes out without waiting for flush().
constexpr std::size_t kBufferLimit = 1 << 16;

}  // namespace

TerminalSink::TerminalSink(std::FILE* out, Options options, QObject* parent)
    : QObject(parent), out_(out), options_(options) {
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, &TerminalSink::flush);
}

std::unique_ptr<TerminalSink> TerminalSink::openFile(const QString& path, Options options,
                                                    int* error) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "we");
    if (file == nullptr) {
        *error = errno;
        return nullptr;
    }
    auto sink = std::make_unique<TerminalSink>(file, options);
    sink->ownsOut_ = true;
    return sink;
}

TerminalSink::~TerminalSink() {
    flush();
    if (ownsOut_ && std::fclose(out_) != 0 && writeError_ == 0) {
        writeError_ = errno;
        if (onWriteError_) onWriteError_(writeError_);
    }
}

void TerminalSink::write(const PresentedLine& line) {
    format().append(line, buffer_);
    if (line.kind() == PresentedLine::Kind::Note) {
        flush();
    } else if (buffer_.size() > kBufferLimit) {
        flush();
    } else if (options_.flushEachTurn && !turn_.isActive()) {
        turn_.start();
    }
}

bool TerminalSink::writePrepared(const PresentedLineBatch& batch, std::size_t index) {
    if (&batch != preparedBatch_) {
        preparedBatch_ = &batch;
        preparedFormat_ = batch.formatIndex(format());
    }
    if (preparedFormat_ < 0) return false;
    const std::string_view bytes = batch.bytes(preparedFormat_, index);
    if (bytes.empty()) return true;
    endBufferedRun();
    if (!runs_.empty() && runs_.back().data && runs_.back().data + runs_.back().size == bytes.data())
        runs_.back().size += bytes.size();
    else
        runs_.push_back({bytes.data(), bytes.size()});
    if (options_.flushEachTurn && !turn_.isActive()) turn_.start();
    return true;
}

void TerminalSink::endBufferedRun() {
    if (buffer_.size() == buffered_) return;
    runs_.push_back({nullptr, buffer_.size() - buffered_});
    buffered_ = buffer_.size();
}

void TerminalSink::setStatus(const QString& text) { write(Presentation::note(text)); }

void TerminalSink::flush() {
    turn_.stop();
    preparedBatch_ = nullptr;  // a prepared batch is spent at a flush
    if (writeError_ != 0) {  // what can no longer be written is not kept either
        buffer_.clear();
        runs_.clear();
        buffered_ = 0;
        return;
    }
    bool written = true;
    errno = 0;
    if (!runs_.empty()) {
        written = writeRuns();
    } else if (!buffer_.empty()) {
        written = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
    }
    buffer_.clear();
    if (std::fflush(out_) != 0 || !written) {
        writeError_ = errno != 0 ? errno : EIO;
        if (onWriteError_) onWriteError_(writeError_);
    }
}

// The runs in as few calls as the system takes, past the stream's own buffer, which is
// emptied first so that nothing written through it comes after them.
bool TerminalSink::writeRuns() {
    endBufferedRun();
    std::vector<iovec> parts;
    parts.reserve(runs_.size());
    std::size_t at = 0;  // in buffer_
    for (const Run& run : runs_) {
        if (run.data) {
            parts.push_back({const_cast<char*>(run.data), run.size});
        } else {
            parts.push_back({buffer_.data() + at, run.size});
            at += run.size;
        }
    }
    runs_.clear();
    buffered_ = 0;
    const int fd = ::fileno(out_);
    if (fd >= 0 && std::fflush(out_) != 0) return false;
    if (fd < 0) {  // a stream of no descriptor (a memory stream) takes them one by one
        for (const iovec& part : parts)
            if (std::fwrite(part.iov_base, 1, part.iov_len, out_) != part.iov_len) return false;
        return true;
    }
    for (std::size_t first = 0; first < parts.size();) {
        const int count = int(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        const ssize_t wrote = ::writev(fd, parts.data() + first, count);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A pipe may take only part: go on from where it stopped.
        std::size_t left = std::size_t(wrote);
        while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (left > 0) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}
