#pragma once

#include <QByteArray>
#include <QString>

// Reads a captured relay stream from a file, or from standard input for "-", in chunks.
class CaptureReader {
public:
    CaptureReader() = default;
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;
    ~CaptureReader();

    // False, with a one-line reason in error(), when the file cannot be opened.
    bool open(const QString& path);
    // Reads up to buffer.size() bytes into buffer; the count, 0 at the end of the file,
    // or -1 with the reason in error().
    qsizetype read(QByteArray& buffer) { return read(buffer.data(), buffer.size()); }
    // Reads up to `size` bytes into `data`, as above.
    qsizetype read(char* data, qsizetype size);
    // The descriptor read from, for waiting until a pipe has data.
    int descriptor() const { return fd_; }
    // The file's size when it is a regular file, else -1; for showing progress.
    qint64 size() const { return size_; }
    const QString& error() const { return error_; }

private:
    void fail(int error);

    QString path_;
    QString error_;
    int fd_ = -1;
    bool ownsFd_ = false;
    qint64 size_ = -1;
};
